// The compose window ("Internet E-Mail Composer", class "MailCompose"): a
// To field, a Subject field and the body, with the post and close buttons.
// The attachment upload runs on the server's answers after the window has
// closed: each AttachNext brings the next piece of the chosen file.
#include <array>

#include "platform/files/files.h"
#include "platform/ui/ui.h"
#include "proto/pieces.h"
#include "terminal/session/progress.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

ui::Window Control(int id) { return ui::GetControl(HandleOf(kMailComposeWindow), id); }

void OnCreate(ui::Window window) {
  Session().attachChosen = 0;
  CreateButtons(window, {kPost, kClose});
  const std::uint32_t label = ui::kStyleAlignRight;
  ui::CreateControl(window, {.kind = ui::ControlKind::Static, .id = -1, .text = "To:",
                             .style = label, .x = 8, .y = 52, .width = 80, .height = 36});
  ui::CreateControl(window, {.kind = ui::ControlKind::Static, .id = -1, .text = "Subject:",
                             .style = label, .x = 8, .y = 86, .width = 80, .height = 36});
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit, .id = kTo, .style = ui::kStyleBorder});
  ui::CreateControl(window,
                    {.kind = ui::ControlKind::Edit, .id = kSubject, .style = ui::kStyleBorder});
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kBody,
                             .style = ui::kStyleMultiLine | ui::kStyleBorder | ui::kStyleVScroll |
                                      ui::kStyleAutoVScroll});
  if (Session().attachAllowed) {
    NoteCreated(kMailComposeWindow, window,
                BuildPopupMenu({{kPost, "&Post this mail"},
                                {kAttach, "&Attach a file"},
                                {kClose, "&Close this window"}}));
  } else {
    NoteCreated(kMailComposeWindow, window,
                BuildPopupMenu({{kPost, "&Post this mail"}, {kClose, "&Close this window"}}));
  }
}

void OnSize(ui::Window, int width, int height) {
  ui::MoveWindow(Control(kTo), 100, 48, width - 105, 25, true);
  ui::MoveWindow(Control(kSubject), 100, 84, width - 105, 25, true);
  ui::MoveWindow(Control(kBody), 5, 120, width - 10, height - 125, true);
}

void OnCommand(ui::Window window, const ui::Message& message) {
  if (message.id == kClose) ui::SendClose(window);
}

}  // namespace

void SendNextChunk(std::uint32_t session) {
  TerminalSession& s = Session();
  std::array<std::uint8_t, proto::kAttachmentPiece> piece;
  const std::int32_t n =
      s.attachFile == kNoFile ? 0 : ReadFile(s.attachFile, piece.data(), piece.size());
  if (n <= 0) {
    SendPacketAs(session, proto::Command::PostEnd, 0);
    CloseFile(s.attachFile);
    return;
  }
  char line[proto::kAttachmentLine + 1];
  const std::size_t length =
      proto::EncodeAttachmentLine({piece.data(), static_cast<std::size_t>(n)}, line);
  SendPacketAs(session, proto::Command::AttachData, static_cast<std::uint16_t>(length),
               {line, length});
}

}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t MAILCOMPOSEWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate,
                                               .command = &OnCommand,
                                               .size = &OnSize,
                                               .focusControl = kBody};
  return HandleWindowMessage(kMailComposeWindow, window, *message, kHandlers);
}
