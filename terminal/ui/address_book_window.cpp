// The address book window ("E-Mail Address Book", class "AddressBook"):
// the caller's correspondents, sorted by name, from which the caller adds
// (dialog 4, "Add Address"), deletes and writes to an entry. In the list,
// Enter writes to the selected entry and Delete deletes it.
#include <string>

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/address_book.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

constexpr int kAddAddressDialog = 4;
constexpr int kNameField = 101;
constexpr int kAddressField = 102;
constexpr int kAdd = 1;
constexpr int kCancel = 2;

ui::Window List() { return ui::GetControl(HandleOf(kAddressBookWindow), kList); }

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

// Deletes the selected entry from the list and its record from the file;
// the entry above it becomes the selected one.
void DeleteSelected() {
  const ui::Window list = List();
  const int selected = ui::ListGetSelection(list);
  if (ui::ListCount(list) == 0 || selected < 0) return;
  const std::int32_t slot = ui::ListGetItemData(list, selected);
  ui::ListDelete(list, selected);
  ui::ListSetSelection(list, selected > 0 ? selected - 1 : -1);
  DeleteAddressRecord(slot);
}

// A new message to the selected entry; an open composer is only brought
// forward.
void ComposeToSelected() {
  TerminalSession& s = Session();
  if (IsOpen(kMailComposeWindow)) {
    ui::MdiActivate(s.mdiClient, HandleOf(kMailComposeWindow));
    return;
  }
  OpenOrActivate(kMailComposeWindow);
  const ui::Window list = List();
  const int selected = ui::ListGetSelection(list);
  if (ui::ListCount(list) == 0 || selected < 0) return;
  ui::SetText(ui::GetControl(HandleOf(kMailComposeWindow), kTo), ui::ListGetText(list, selected));
}

void OnList(const ui::Message& message) {
  if (message.notification == ui::kListDoubleClick && !IsOpen(kMailComposeWindow)) {
    ComposeToSelected();
  } else if (message.notification == ui::kListKey && message.param == ui::kKeyEnter) {
    ComposeToSelected();
  } else if (message.notification == ui::kListKey && message.param == ui::kKeyDelete) {
    DeleteSelected();
  }
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kList:
      OnList(message);
      break;
    case kAddAddress:
      ui::DialogBox(kResources, kAddAddressDialog, window, &ADDRESSADDDLGPROC);
      break;
    case kDelete:
      DeleteSelected();
      break;
    case kCompose:
      ComposeToSelected();
      break;
    case kClose:
      ui::SendClose(window);
      break;
    default:
      break;
  }
}

// Stores the dialog's entry: in the list, selected, and in the file.
void AddEntry(ui::Window dialog) {
  const std::string name = AddressFieldText(ui::GetText(ui::GetControl(dialog, kNameField)));
  const std::string address =
      AddressFieldText(ui::GetText(ui::GetControl(dialog, kAddressField)));
  const ui::Window list = List();
  const int line = ui::ListAdd(list, AddressEntryText(name, address));
  ui::ListSetSelection(list, line);
  ui::ListSetItemData(list, line, AddAddressRecord(name, address));
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t ADDRESSBOOKWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate, .command = &OnCommand, .mainControl = kList};
  return HandleWindowMessage(kAddressBookWindow, window, *message, kHandlers);
}

extern "C" std::intptr_t ADDRESSADDDLGPROC(std::uint32_t dialog, const zeb::ui::Message* message) {
  if (message->kind != zeb::ui::MessageKind::Command) return 0;
  if (message->id == kAdd) {
    AddEntry(dialog);
    zeb::ui::EndDialog(dialog, 1);
    return 1;
  }
  if (message->id == kCancel) {
    zeb::ui::EndDialog(dialog, 0);
    return 1;
  }
  return 0;
}
