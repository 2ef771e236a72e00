// The headless backend's dialogs, message boxes, file and folder dialogs. A modal
// dialog is built from its template, told InitDialog, and then run by the
// script the test queued for its template id — the script reads and types
// into its items and presses its buttons — until the dialog procedure calls
// EndDialog. Nothing ever waits: a dialog nobody scripted, or a file or
// folder dialog nobody answered, is recorded as unexpected and ends at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/headless/headless_state.h"
#include "platform/ui/headless/headless_ui.h"

namespace zeb::ui {

using headless::State;
using headless::WindowData;

namespace {

// a * b / c rounded to the nearest, as the platform converts dialog units.
int MulDiv(int a, int b, int c) {
  // Multiplied in 64 bits, so the product of two ints cannot overflow before the division brings
  // it down again.
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  // Integer division drops the fraction towards zero, so half the divisor is added to a positive
  // product and taken from a negative one. 7 * 6 / 4 is 10.5 and gives 11; -7 gives -11. This
  // relies on c being positive, as the 4 and 8 passed here are.
  return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

// A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
// font height. The size is converted on its own and added to the converted origin, so items of
// equal width stay equal wherever they sit. With a character width of 6, x 3 and width 3 give 5
// and 5, so the right edge is 10, where converting 3 + 3 at once would give 9.
Rect DialogUnitsToPixels(int x, int y, int width, int height) {
  const int left = MulDiv(x, kDialogFont.averageCharWidth, 4);
  const int top = MulDiv(y, kDialogFont.height, 8);
  return Rect{left, top, left + MulDiv(width, kDialogFont.averageCharWidth, 4),
              top + MulDiv(height, kDialogFont.height, 8)};
}

// Several item kinds fall together here; what sets them apart, the default button and the text
// alignment, is kept by StyleOf. A new item kind needs a case in both.
ControlKind KindOf(DialogItemKind kind) {
  switch (kind) {
    case DialogItemKind::PushButton:
    case DialogItemKind::DefaultPushButton:
      return ControlKind::Button;
    case DialogItemKind::Edit:
      return ControlKind::Edit;
    case DialogItemKind::ListBox:
      return ControlKind::ListBox;
    case DialogItemKind::LeftText:
    case DialogItemKind::CentredText:
    case DialogItemKind::RightText:
      return ControlKind::Static;
  }
  // Reached only by a value that is none of the enumerators.
  return ControlKind::Static;
}

// The style has two sources: the item's kind gives the default mark or the alignment, and the
// item's own flags are translated one by one because they use a separate set of constants. An item
// flag without a line here is dropped.
std::uint32_t StyleOf(const DialogItem& item) {
  std::uint32_t style = 0;
  switch (item.kind) {
    case DialogItemKind::DefaultPushButton:
      style |= kStyleDefault;
      break;
    case DialogItemKind::LeftText:
      style |= kStyleAlignLeft;
      break;
    case DialogItemKind::CentredText:
      style |= kStyleAlignCentre;
      break;
    case DialogItemKind::RightText:
      style |= kStyleAlignRight;
      break;
    case DialogItemKind::PushButton:
    case DialogItemKind::Edit:
    case DialogItemKind::ListBox:
      break;
  }
  if ((item.style & kItemReadOnly) != 0) style |= kStyleReadOnly;
  if ((item.style & kItemAutoHScroll) != 0) style |= kStyleAutoHScroll;
  if ((item.style & kItemBorder) != 0) style |= kStyleBorder;
  if ((item.style & kItemNotify) != 0) style |= kStyleNotify;
  if ((item.style & kItemVScroll) != 0) style |= kStyleVScroll;
  if ((item.style & kItemSort) != 0) style |= kStyleSorted;
  return style;
}

// The dialog window and its items; 0 when the module has no such template.
Window MakeDialog(State& state, const Resources& resources, int templateId, Window owner,
                  DialogProc proc, bool modal) {
  const DialogTemplate* form = FindDialog(resources, templateId);
  if (form == nullptr) {
    state.NoteUnexpected("dialog " + std::to_string(templateId) +
                         " is not among the resources of " +
                         (resources.module == nullptr ? "" : resources.module));
    // Nothing has been registered yet, so there is nothing to undo. DialogBox turns this 0 into
    // -1.
    return 0;
  }
  const Window handle = headless::NextHandle();
  const std::string caption = form->caption == nullptr ? "" : form->caption;
  // `record` is the index the entry pushed just below will get, so nothing may be added to
  // state.dialogs in between. An owner that is not a known window is stored as 0.
  WindowData dialog{.handle = handle,
                    .type = WindowType::Dialog,
                    .parent = state.Find(owner) == nullptr ? 0 : owner,
                    .text = caption,
                    .dialogProc = proc,
                    .rect = DialogUnitsToPixels(form->x, form->y, form->width, form->height),
                    .style = form->style,
                    .background = Background::LightGray,
                    .templateId = templateId,
                    .modal = modal,
                    .record = state.dialogs.size()};
  state.dialogs.push_back(DialogRecord{.templateId = templateId,
                                       .caption = caption,
                                       .owner = dialog.parent,
                                       .handle = handle,
                                       .modal = modal});
  // Handles are appended in template order, one per item, so an item's index in the template is
  // also its index in dialog.controls. The focus lookup below depends on that.
  for (std::size_t i = 0; i < form->itemCount && form->items != nullptr; ++i) {
    const DialogItem& item = form->items[i];
    const Window control = headless::NextHandle();
    dialog.controls.push_back(control);
    state.windows.emplace(
        control, WindowData{.handle = control,
                            .type = WindowType::Control,
                            .parent = handle,
                            .text = item.text == nullptr ? "" : item.text,
                            .rect = DialogUnitsToPixels(item.x, item.y, item.width, item.height),
                            .style = StyleOf(item),
                            .kind = KindOf(item.kind),
                            .id = item.id,
                            .font = state.stock.dialogFont});
  }
  // A negative index means no item takes the focus; DialogBox then gives it to the dialog itself.
  const int focusItem = FirstFocusItem(*form);
  if (focusItem >= 0) dialog.firstFocus = dialog.controls[static_cast<std::size_t>(focusItem)];
  // The local `dialog` is moved from here on, so it must be complete by now, and the code below
  // goes by the handle.
  state.windows.emplace(handle, std::move(dialog));
  state.Note(state.Describe(handle) + (modal ? " shown" : " shown (modeless)"));
  return handle;
}

// Takes the first script queued for the template, if any.
std::optional<DialogScript> TakeScript(State& state, int templateId) {
  // Scripts for one template are used up in the order they were queued; those for other templates
  // are passed over and keep their place.
  auto& scripts = state.dialogScripts;
  auto it = std::find_if(scripts.begin(), scripts.end(),
                         [templateId](const auto& entry) { return entry.first == templateId; });
  if (it == scripts.end()) return std::nullopt;
  // Moved out before the erase, which destroys the queue entry.
  DialogScript script = std::move(it->second);
  scripts.erase(it);
  return script;
}

// Runs between InitDialog and the teardown in DialogBox, and leaves the dialog ended or gone, so
// DialogBox can always return. The dialog must still exist when this is called.
void RunScript(HeadlessUi& ui, State& state, Window dialog) {
  WindowData* running = state.Find(dialog);
  // Kept as an index because the script may destroy the window, after which `running` can no
  // longer be used; the record stays.
  const std::size_t record = running->record;
  std::optional<DialogScript> script = TakeScript(state, running->templateId);
  if (!script) {
    state.NoteUnexpected(state.Describe(dialog) + " shown with no script to answer it");
    running->ended = true;
    running->result = -1;
    // DialogBox takes its return value from the record, so the result has to be set there as well
    // as in the window.
    state.dialogs[record].result = -1;
    return;
  }
  state.dialogs[record].scripted = true;
  RunningDialog handle(ui, dialog);
  (*script)(handle);
  // Looked up again, since the script may have opened, closed or destroyed windows. A dialog that
  // is gone needs no further handling.
  running = state.Find(dialog);
  if (running != nullptr && !running->ended) {
    // ADD_FAILURE does not stop the test, so the dialog is also ended by force with -1 and the
    // code that opened it goes on.
    ADD_FAILURE() << "the script of " << state.Describe(dialog) << " left it open";
    running->ended = true;
    running->result = -1;
    state.dialogs[record].result = -1;
  }
}

// The chosen path into the dialog's fixed buffer, bounded and terminated.
void CopyPath(FileDialog& dialog, const std::string& path) {
  // sizeof gives the buffer's size only while `file` is an array member. One byte is kept for the
  // terminator, and a longer path is cut.
  const std::size_t n = std::min(path.size(), sizeof dialog.file - 1);
  std::memcpy(dialog.file, path.data(), n);
  dialog.file[n] = '\0';
}

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

}  // namespace

// --- RunningDialog ------------------------------------------------------------------

std::string RunningDialog::Caption() const {
  return ui_.GetText(dialog_);
}

std::string RunningDialog::Text(int id) const {
  const Window item = ui_.state_->ControlOrFail(dialog_, id, "RunningDialog::Text");
  return ui_.GetText(item);
}

bool RunningDialog::Type(int id, std::string_view text) {
  return ui_.Type(dialog_, id, text);
}

bool RunningDialog::Replace(int id, std::string_view text) {
  return ui_.ReplaceText(dialog_, id, text);
}

bool RunningDialog::Select(int id, int index) {
  return ui_.SelectLine(dialog_, id, index);
}

bool RunningDialog::DoubleClick(int id, int index) {
  return ui_.DoubleClickLine(dialog_, id, index);
}

bool RunningDialog::Press(int id) {
  // A press can make the dialog procedure call EndDialog, so a script that presses a second button
  // may find the dialog already ended. That fails the test instead of sending a command to it.
  if (ended()) {
    ADD_FAILURE() << "Press(" << id << "): dialog " << dialog_ << " has already ended";
    return false;
  }
  return ui_.PressButton(dialog_, id);
}

bool RunningDialog::ended() const {
  // A window that no longer exists counts as ended, so a script may ask at any time.
  const WindowData* dialog = ui_.state_->Find(dialog_);
  return dialog == nullptr || dialog->ended;
}

// --- Scripts and records ---------------------------------------------------------------

void HeadlessUi::ExpectDialog(int templateId, DialogScript script) {
  // Must be called before the action that opens the dialog: DialogBox looks for the script at once
  // and does not wait for one.
  state_->dialogScripts.emplace_back(templateId, std::move(script));
}

std::size_t HeadlessUi::PendingDialogScripts() const {
  // What is left at the end of a test belongs to dialogs that were never shown or that ended
  // before their script ran.
  return state_->dialogScripts.size();
}

void HeadlessUi::QueueFileAnswer(std::string path) {
  // Open, save and folder dialogs share this one queue, so answers have to be queued in the order
  // the dialogs will appear. A path is an answer even when it is empty; only QueueFileCancel
  // stands for cancelling.
  state_->fileAnswers.emplace_back(path);
}

void HeadlessUi::QueueFileCancel() {
  state_->fileAnswers.emplace_back(std::nullopt);
}

// --- Backend: dialogs ---------------------------------------------------------------------

std::intptr_t HeadlessUi::DialogBox(const Resources& resources, int templateId, Window owner,
                                    DialogProc proc, std::intptr_t param) {
  const Window dialog = MakeDialog(*state_, resources, templateId, owner, proc, true);
  if (dialog == 0) return -1;
  // The record index and the name are taken now, because the dialog procedure or the script may
  // destroy the window before they are needed.
  const std::size_t record = state_->Find(dialog)->record;
  const std::string name = state_->Describe(dialog);
  const Window focusBefore = state_->focus;
  const Window firstFocus = state_->Find(dialog)->firstFocus;
  // Set before InitDialog is sent, so a procedure that moves the focus while handling it has the
  // last word.
  state_->focus = firstFocus != 0 ? firstFocus : dialog;

  state_->Send(dialog, Message{.kind = MessageKind::InitDialog, .param = param});
  const WindowData* running = state_->Find(dialog);
  // A procedure may end its dialog while still handling InitDialog. The script is then not run and
  // stays in the queue.
  if (running != nullptr && !running->ended) RunScript(*this, *state_, dialog);

  // Read from the record, which outlasts the window.
  const std::intptr_t result = state_->dialogs[record].result;
  state_->Note(name + " ended with " + std::to_string(result));
  state_->Destroy(dialog);
  state_->dialogs[record].ended = true;
  // The window that had the focus may have been closed while the dialog ran; only one that still
  // exists gets it back.
  if (state_->Find(focusBefore) != nullptr) state_->focus = focusBefore;
  return result;
}

Window HeadlessUi::CreateDialog(const Resources& resources, int templateId, Window owner,
                                DialogProc proc) {
  // A modeless dialog takes no script and leaves the focus alone. It stays open after this
  // returns, and the test works on it through the handle.
  const Window dialog = MakeDialog(*state_, resources, templateId, owner, proc, false);
  if (dialog == 0) return 0;
  state_->Send(dialog, Message{.kind = MessageKind::InitDialog, .param = 0});
  return dialog;
}

void HeadlessUi::EndDialog(Window dialog, std::intptr_t result) {
  WindowData* running = state_->Find(dialog, WindowType::Dialog);
  // Only an open modal dialog can be ended, and a second call is ignored, so the first result
  // stands. The window is left in place because its procedure may still be running; DialogBox
  // destroys it afterwards.
  if (running == nullptr || !running->modal || running->ended) return;
  running->ended = true;
  running->result = result;
  state_->dialogs[running->record].result = result;
}

int HeadlessUi::MessageBox(Window owner, const char* text, const char* caption,
                           MessageBoxStyle style) {
  MessageBoxRecord record{owner, text == nullptr ? "" : text, caption == nullptr ? "" : caption,
                          style};
  int answer = kMessageBoxOk;
  // Only a Yes/No box takes an answer from the queue; any other box returns OK and leaves the
  // queue for the next question. With nothing queued the answer is Yes, and unlike an unanswered
  // file dialog this is not noted as unexpected.
  if (style == MessageBoxStyle::YesNo) {
    answer = kMessageBoxYes;
    if (!state_->messageBoxAnswers.empty()) {
      answer = state_->messageBoxAnswers.front();
      state_->messageBoxAnswers.pop_front();
    }
  }
  state_->Note(
      "message box " + Quoted(record.caption) + ": " + record.text +
      (style == MessageBoxStyle::YesNo ? (answer == kMessageBoxYes ? " [Yes]" : " [No]") : ""));
  // Moved only now, as the note above still reads the caption and text.
  state_->messageBoxes.push_back(std::move(record));
  return answer;
}

void HeadlessUi::QueueMessageBoxAnswer(int answer) {
  state_->messageBoxAnswers.push_back(answer);
}

namespace {

// The answer queued for a file or folder dialog (none: cancelled), taken
// from the queue and recorded with what the dialog asked.
std::optional<std::string> TakeFileAnswer(State& state, FileDialogRecord record,
                                          const std::string& what) {
  // An empty queue and a queued cancel both return nothing, but only the empty queue is noted as
  // unexpected. The request is recorded either way.
  if (state.fileAnswers.empty()) {
    state.NoteUnexpected(what + " with no answer queued: cancelled");
    state.fileDialogs.push_back(std::move(record));
    return std::nullopt;
  }
  record.answer = state.fileAnswers.front();
  state.fileAnswers.pop_front();
  state.Note(what + (record.answer ? ": chose " + Quoted(*record.answer) : ": cancelled"));
  // Copied out before the record is moved into the list.
  std::optional<std::string> answer = record.answer;
  state.fileDialogs.push_back(std::move(record));
  return answer;
}

bool AnswerFileDialog(State& state, FileDialogKind kind, FileDialog& dialog) {
  // The proposed path is read before CopyPath can overwrite the same buffer, and strnlen keeps the
  // read inside it even when it has no terminator.
  FileDialogRecord record{
      .kind = kind,
      .owner = dialog.owner,
      .title = dialog.title == nullptr ? "" : dialog.title,
      .proposed = std::string(dialog.file, strnlen(dialog.file, sizeof dialog.file)),
      .filterName = dialog.filterName == nullptr ? "" : dialog.filterName,
      .filterPattern = dialog.filterPattern == nullptr ? "" : dialog.filterPattern,
      .flags = dialog.flags};
  // Built while `record` still holds its texts; the call below moves it away.
  const std::string what = std::string(kind == FileDialogKind::Open ? "open" : "save") +
                           " file dialog " + Quoted(record.title) + " proposing " +
                           Quoted(record.proposed);
  const std::optional<std::string> answer = TakeFileAnswer(state, std::move(record), what);
  if (answer) CopyPath(dialog, *answer);
  return answer.has_value();
}

// Stops at one character so that the root "/" survives: "/data//" becomes "/data", and an empty
// path stays empty.
std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

bool HeadlessUi::GetOpenFileName(FileDialog& dialog) {
  return AnswerFileDialog(*state_, FileDialogKind::Open, dialog);
}

bool HeadlessUi::GetSaveFileName(FileDialog& dialog) {
  return AnswerFileDialog(*state_, FileDialogKind::Save, dialog);
}

bool HeadlessUi::BrowseForFolder(FolderDialog& dialog) {
  FileDialogRecord record{
      .kind = FileDialogKind::Folder,
      .owner = dialog.owner,
      .title = dialog.title == nullptr ? "" : dialog.title,
      .proposed = std::string(dialog.folder, strnlen(dialog.folder, sizeof dialog.folder)),
      .filterName = "",
      .filterPattern = ""};
  const std::string what =
      "folder dialog " + Quoted(record.title) + " starting in " + Quoted(record.proposed);
  const std::optional<std::string> answer = TakeFileAnswer(*state_, std::move(record), what);
  if (!answer) return false;
  const std::string folder = WithoutTrailingSeparator(*answer);
  // A folder as long as the buffer would leave no room for the terminator. It is refused like an
  // empty one, not cut, since a cut path would name a different folder; dialog.folder then keeps
  // its old content.
  if (folder.empty() || folder.size() >= sizeof dialog.folder) return false;
  std::memcpy(dialog.folder, folder.data(), folder.size());
  dialog.folder[folder.size()] = '\0';
  return true;
}

}  // namespace zeb::ui
