// Packets to the server and the progress display; see progress.h.
#include "terminal/session/progress.h"

#include "hosts/terminal/exlib.h"
#include "platform/ui/ui.h"
#include "proto/packet.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

constexpr const char* kProgressTexts[] = {"|", "/", "--", "\\", "--", "/", "--", "\\"};
constexpr std::uint16_t kProgressCount = 8;

}  // namespace

void SendPacketAs(std::uint32_t session, proto::Command code, std::uint16_t value,
                  std::string_view text) {
  TerminalSession& s = Session();
  s.outPacket = proto::TextPacket(code, value, text);
  ExSendPacket(session, s.outPacket.data(), s.outPacket.length);
}

void SendPacket(proto::Command code, std::uint16_t value, std::string_view text) {
  SendPacketAs(Session().session, code, value, text);
}

void SpinStep() {
  TerminalSession& s = Session();
  s.spinnerIndex = static_cast<std::uint16_t>((s.spinnerIndex + 1) % kProgressCount);
  ExShowStatus(s.session, kProgressTexts[s.spinnerIndex]);
}

void EndProgress() { ExShowStatus(Session().session, Session().savedCaption); }

void ShowStatus(const char* text) { ExShowStatus(Session().session, text); }

void ShowNotice(const char* text) {
  ui::MessageBox(Session().mdiClient, text, Session().caption, ui::MessageBoxStyle::Ok);
}

}  // namespace zeb::terminal
