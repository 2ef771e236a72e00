// The option window ("ZEB Mail", class "Option"): the module's main window.
// From it the caller opens the mail folder, changes the NetID, edits the
// signature and the address book, and leaves by closing it, which closes
// every other window of the module and ends the session — after asking,
// when the composer holds a mail that has not been sent.
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/requests.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/address_book.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/composer.h"
#include "terminal/ui/signature_file.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

void OnCreate(ui::Window window) {
  CreateButtons(window, {kOpenFolder, kChangeNetId, kEditSignature, kEditAddressBook, kClose});
  NoteCreated(kOptionWindow, window,
              BuildWindowCommands(window, {{kOpenFolder, "Open &mail folder"},
                              {kChangeNetId, "Change/Set neti&d"},
                              {kEditSignature, "Edit &signature"},
                              {kEditAddressBook, "Edit &address book"},
                              {kClose, "&Close this window"}}));
}

void OpenMailFolder() {
  if (Session().netId[0] == '\0') return;
  OpenOrActivate(kMailListWindow);
  QueueRequest(RequestKind::FolderRequest);
}

// Dialog 1 asks whether to change, dialog 2 takes the new NetID; the change
// is queued with it, and the server's answer shows the outcome.
void ChangeNetId(ui::Window window) {
  // Only a dialog ended with 1 goes on (one that could not be shown ends with -1).
  if (ui::DialogBox(kResources, 1, window, &NETIDDLGPROC) != 1) return;
  if (ui::DialogBox(kResources, 2, window, &NEWNETIDDLGPROC) != 1) return;
  QueueRequest(RequestKind::ChangeNetId, 0, FieldText(Session().newNetId));
}

void EditSignature() {
  if (!OpenOrActivate(kSignatureWindow)) return;
  const bool whole = LoadSignature();
  const ui::Window editor = HandleOf(kSignatureWindow);
  ui::SetText(ui::GetControl(editor, 1),
              Session().messageBuffer != nullptr ? Session().messageBuffer : "");
  if (!whole) {
    ui::MessageBox(editor,
                   "The signature file is longer than the editor holds; only its first "
                   "64999 characters are shown. Saving keeps only what is shown.",
                   Session().caption, ui::MessageBoxStyle::Ok);
  }
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kOpenFolder:
      OpenMailFolder();
      break;
    case kChangeNetId:
      ChangeNetId(window);
      break;
    case kEditSignature:
      EditSignature();
      break;
    case kEditAddressBook:
      OpenAddressBook();
      break;
    case kClose:
      ui::SendClose(window);
      break;
    default:
      break;
  }
}

// Closes the other windows (the list closes the reader itself), then this
// one; the server is told that the caller leaves after every request
// queued before. A mail in the composer is lost only when the caller says
// so, but for the module's unload, which nobody can refuse.
void OnClose(ui::Window window) {
  if (Session().unloading == 0 &&
      !MayLoseComposedMail(window, "Leave ZEB Mail and lose the mail in the composer?")) {
    return;
  }
  for (const WindowKind kind : {kMailListWindow, kMailReadWindow, kMailComposeWindow,
                                kSignatureWindow, kAddressBookWindow}) {
    if (kind == kMailComposeWindow) {
      DiscardComposer();
    } else if (IsOpen(kind)) {
      ui::SendClose(HandleOf(kind));
    }
  }
  WindowState& state = StateOf(kOptionWindow);
  ui::DestroyMenu(state.popup);
  state = WindowState{};
  ui::MdiDestroy(Session().mdiClient, window);
  QueueRequest(RequestKind::Exit);
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t OPTIONWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate, .command = &OnCommand, .close = &OnClose};
  return HandleWindowMessage(kOptionWindow, window, *message, kHandlers);
}
