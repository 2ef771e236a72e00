// The mail list window ("Internet E-Mail Folder", class "MailList"): one
// line per record of the local folder index, where the caller picks
// messages to read, marks them for deletion and starts composing. Reading
// a message the terminal has no copy of fetches it from the server first,
// and the reader shows it when it arrives if it still waits for that
// message; marking one that was never fetched fetches it too (the fetch is
// what removes it from the server), without showing it. The fetches go
// through the request queue, once per message however often it is asked
// for. In the list, Enter reads the selected message and Delete marks it.
// The list asks the server for new mail when the caller brings it to the
// front and every few minutes while it is open (folder_refresh.h), and
// marks the messages on disk that carry attachments (attachment_marks.h).
#include <string>

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/folder_refresh.h"
#include "terminal/session/local_store.h"
#include "terminal/session/requests.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/address_book.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

ui::Window List() { return ui::GetControl(HandleOf(kMailListWindow), kList); }

void OnCreate(ui::Window window) {
  CreateButtons(window, {kPrevious, kNext, kRead, kDelete, kCompose, kEditAddressBook, kClose});
  ui::CreateControl(window, {.kind = ui::ControlKind::ListBox,
                             .id = kList,
                             .style = ui::kStyleNotify | ui::kStyleWantKeys | ui::kStyleBorder |
                                      ui::kStyleVScroll});
  NoteCreated(kMailListWindow, window,
              BuildWindowCommands(window, {{kPrevious, "&Previous mail"},
                              {kNext, "&Next mail"},
                              {kRead, "&Read current mail"},
                              {kDelete, "&Delete current mail"},
                              {kCompose, "Compose a &mail"},
                              {kEditAddressBook, "&Edit address book"},
                              {kClose, "&Close this window"}}));
}

// Puts a line back at its place with its first character replaced.
void ReplaceFirstCharacter(int line, char first) {
  const ui::Window list = List();
  std::string text = ui::ListGetText(list, line);
  if (text.empty()) return;
  text[0] = first;
  ui::ListDelete(list, line);
  ui::ListInsert(list, line, text);
  ui::ListSetSelection(list, line);
}

// Asks the server for the record's message (marking a new record read).
void FetchRecord(std::int16_t record) {
  const std::string name = RecordMessageName(static_cast<std::uint16_t>(record));
  if (!name.empty()) QueueRequest(RequestKind::FetchMail, static_cast<std::uint16_t>(record), name);
}

// Shows the selected message in the reader, or fetches it; the reader waits
// for that message by its base name. Its record is read from now on, in the
// list and in the index alike, whichever view shows it.
void Read() {
  TerminalSession& s = Session();
  if (s.recordCount == 0) return;
  const ui::Window list = List();
  s.currentRecord = static_cast<std::int16_t>(ui::ListGetSelection(list));
  if (IsOpen(kMailReadWindow)) {
    ui::MdiActivate(s.mdiClient, HandleOf(kMailReadWindow));
  } else {
    OpenOrActivate(kMailReadWindow);
  }
  s.currentRecord = static_cast<std::int16_t>(ui::ListGetSelection(list));
  if (s.currentRecord < 0) return;
  const auto record = static_cast<std::uint16_t>(s.currentRecord);
  CopyText(s.readerName, RecordBaseName(record));
  if (ui::ListGetText(list, s.currentRecord).starts_with('N')) {
    ReplaceFirstCharacter(s.currentRecord, ' ');
  }
  TitleReader();
  if (ShowMessage(record) != 0) {
    RecordMessageName(record);  // marks it read
    return;
  }
  FetchRecord(s.currentRecord);
}

// Moves the selection by one line when there is one to move to; the
// reader, when open, follows.
void Step(int delta) {
  TerminalSession& s = Session();
  if (s.recordCount == 0) return;
  const ui::Window list = List();
  const int selected = ui::ListGetSelection(list);
  s.currentRecord = static_cast<std::int16_t>(selected);
  const int target = selected + delta;
  if (delta < 0 ? selected <= 0 : selected >= s.recordCount - 1) return;
  ui::SetFocus(list);
  s.currentRecord = static_cast<std::int16_t>(target);
  ui::ListSetSelection(list, target);
  if (IsOpen(kMailReadWindow)) Read();
}

void DeleteMark() {
  if (Session().recordCount == 0) return;
  const int line = ui::ListGetSelection(List());
  if (line < 0) return;
  ReplaceFirstCharacter(line, ui::ListGetText(List(), line).starts_with('D') ? ' ' : 'D');
  Step(+1);
  if (ToggleDeleteMark(static_cast<std::uint16_t>(line)) == 0) {
    FetchRecord(static_cast<std::int16_t>(line));
  }
}

// Enter reads the selected message, Delete marks it, as a mail reader's
// user expects of a folder list.
void OnListKey(std::intptr_t key) {
  if (key == ui::kKeyEnter) Read();
  if (key == ui::kKeyDelete) DeleteMark();
}

void OnListNotification(int notification, std::intptr_t param) {
  if (notification == ui::kListKey) {
    OnListKey(param);
  } else if (notification == ui::kListDoubleClick) {
    Read();
  } else if (notification == ui::kListSelectionChange) {
    if (IsOpen(kMailReadWindow)) {
      Read();
    } else {
      Session().currentRecord = static_cast<std::int16_t>(ui::ListGetSelection(List()));
    }
  }
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kList:
      OnListNotification(message.notification, message.param);
      break;
    case kPrevious:
      Step(-1);
      break;
    case kNext:
      Step(+1);
      break;
    case kRead:
      Read();
      break;
    case kDelete:
      DeleteMark();
      break;
    case kCompose:
      OpenOrActivate(kMailComposeWindow);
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

void OnFocus(ui::Window) {
  NoteListBroughtForward();
}

void OnClose(ui::Window) {
  if (Session().deletionsPending) CompactFolder();
  StateOf(kMailListWindow).open = 0;
  if (IsOpen(kMailReadWindow)) ui::SendClose(HandleOf(kMailReadWindow));
  CloseWindowOf(kMailListWindow);
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t MAILLISTWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate,
                                               .command = &OnCommand,
                                               .close = &OnClose,
                                               .focus = &OnFocus,
                                               .mainControl = kList,
                                               .focusControl = kList};
  return HandleWindowMessage(kMailListWindow, window, *message, kHandlers);
}
