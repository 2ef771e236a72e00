// Packets to the server and the progress display; see progress.h.
#include "terminal/session/progress.h"

#include <time.h>

#include <chrono>

#include "hosts/terminal/exlib.h"
#include "platform/ui/ui.h"
#include "proto/packet.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

constexpr const char* kProgressTexts[] = {"|", "/", "--", "\\", "--", "/", "--", "\\"};
constexpr std::uint16_t kProgressCount = 8;
constexpr std::int64_t kSpinGap = 1'000'000'000 / kSpinRate;  // nanoseconds per text

// Nanoseconds of a monotonic clock; the coarse one where there is one
// (its few milliseconds are plenty here, and it is read once per step).
std::int64_t Now() {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

// Counts the texts shown lately down by one per gap that has passed; true
// when one more may be shown now.
bool MayShowSpin(TerminalSession& s) {
  const std::int64_t now = Now();
  const std::int64_t gaps = (now - s.spinCountedAt) / kSpinGap;
  if (gaps >= s.spinShownRecently) {
    s.spinShownRecently = 0;
    s.spinCountedAt = now;
  } else if (gaps > 0) {
    s.spinShownRecently = static_cast<std::uint16_t>(s.spinShownRecently - gaps);
    s.spinCountedAt += gaps * kSpinGap;
  }
  return s.spinShownRecently < kSpinBurst;
}

void ShowSpin(TerminalSession& s) {
  ++s.spinShownRecently;
  s.spinHidden = 0;
  ExShowStatus(s.session, kProgressTexts[s.spinnerIndex]);
}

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
  if (MayShowSpin(s)) {
    ShowSpin(s);
  } else {
    s.spinHidden = 1;
  }
}

void ShowHiddenSpin() {
  TerminalSession& s = Session();
  if (s.spinHidden != 0 && MayShowSpin(s)) ShowSpin(s);
}

void EndProgress() {
  ShowStatus(Session().savedCaption);
}

void ShowStatus(const char* text) {
  Session().spinHidden = 0;  // another text replaces the progress display's
  ExShowStatus(Session().session, text);
}

void ShowNotice(const char* text) {
  ui::MessageBox(Session().mdiClient, text, Session().caption, ui::MessageBoxStyle::Ok);
}

}  // namespace zeb::terminal
