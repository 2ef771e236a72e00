// The address book window ("E-Mail Address Book", class "AddressBook"):
// the caller's correspondents, sorted by name, from which the caller adds,
// deletes and writes to an entry.
#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

void OnCreate(ui::Window window) {
  CreateButtons(window, {kAddAddress, kDelete, kCompose, kClose});
  ui::CreateControl(window, {.kind = ui::ControlKind::ListBox,
                             .id = kList,
                             .style = ui::kStyleNotify | ui::kStyleSorted | ui::kStyleWantKeys |
                                      ui::kStyleBorder | ui::kStyleVScroll});
  NoteCreated(kAddressBookWindow, window,
              BuildWindowCommands(window, {{kAddAddress, "&Add a new address"},
                              {kDelete, "&Delete the current address"},
                              {kCompose, "Compose a &mail to current address"},
                              {kClose, "&Close this window"}}));
}

void OnCommand(ui::Window window, const ui::Message& message) {
  if (message.id == kClose) ui::SendClose(window);
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t ADDRESSBOOKWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate, .command = &OnCommand, .mainControl = kList};
  return HandleWindowMessage(kAddressBookWindow, window, *message, kHandlers);
}
