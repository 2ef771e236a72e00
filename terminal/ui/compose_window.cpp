// The compose window ("Internet E-Mail Composer", class "MailCompose"): the
// post and close buttons, a To field that offers the site's and the
// caller's addresses as choices, a Subject field and the body. Posting
// (posting.h) closes the window; an attachment upload goes on after it on
// the server's answers.
//
// To and Subject scroll sideways rather than take no more than they show:
// the server takes 127 characters of each, and an address or subject must
// not be cut by the width of the caller's window.
#include <string>

#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/address_choices.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/posting.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

constexpr MenuEntry kPostEntry{kPost, "&Post this mail"};
constexpr MenuEntry kAttachEntry{kAttach, "&Attach a file"};
constexpr MenuEntry kCloseEntry{kClose, "&Close this window"};

ui::Window Control(int id) {
  return ui::GetControl(HandleOf(kMailComposeWindow), id);
}

void CreateLabel(ui::Window window, const char* text, int y) {
  ui::CreateControl(window, {.kind = ui::ControlKind::Static,
                             .id = -1,
                             .text = text,
                             .style = ui::kStyleAlignRight,
                             .x = 8,
                             .y = y,
                             .width = 80,
                             .height = 36});
}

void CreateToField(ui::Window window) {
  const ui::Window to =
      ui::CreateControl(window, {.kind = ui::ControlKind::ComboBox,
                                 .id = kTo,
                                 .style = ui::kStyleBorder | ui::kStyleAutoHScroll});
  for (const std::string& address : AddressChoices()) ui::ComboAdd(to, address);
}

void OnCreate(ui::Window window) {
  Session().attachChosen = 0;
  CreateButtons(window, {kPost, kClose});
  CreateLabel(window, "To:", 52);
  CreateLabel(window, "Subject:", 86);
  CreateToField(window);
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kSubject,
                             .style = ui::kStyleBorder | ui::kStyleAutoHScroll});
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kBody,
                             .style = ui::kStyleMultiLine | ui::kStyleBorder | ui::kStyleVScroll |
                                      ui::kStyleAutoVScroll});
  NoteCreated(kMailComposeWindow, window,
              Session().attachAllowed
                  ? BuildWindowCommands(window, {kPostEntry, kAttachEntry, kCloseEntry})
                  : BuildWindowCommands(window, {kPostEntry, kCloseEntry}));
}

void OnSize(ui::Window, int width, int height) {
  ui::MoveWindow(Control(kTo), 100, 48, width - 105, 25, true);
  ui::MoveWindow(Control(kSubject), 100, 84, width - 105, 25, true);
  ui::MoveWindow(Control(kBody), 5, 120, width - 10, height - 125, true);
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kPost:
      PostMail(window);
      break;
    case kAttach:
      ChooseAttachment();
      break;
    case kClose:
      ui::SendClose(window);
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t MAILCOMPOSEWINDOWPROC(std::uint32_t window,
                                               const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {
      .create = &OnCreate, .command = &OnCommand, .size = &OnSize, .focusControl = kBody};
  return HandleWindowMessage(kMailComposeWindow, window, *message, kHandlers);
}
