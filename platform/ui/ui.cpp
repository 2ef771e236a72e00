// The window layer's calls, each forwarded to the installed backend. Without
// one every call does nothing and returns 0, false or an empty text (-1 where
// that is the call's "none" or failure), so a module loaded by a host that
// shows no windows still runs. The two calls the layer derives itself:
// ListAdd is ListInsert at -1, and GetTextLength is the length of GetText.
// The code page is the layer's own setting, which the backends read.
#include "platform/ui/ui.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "platform/ui/backend.h"

namespace zeb::ui {

namespace {

// Not owned: InstallBackend only swaps the pointer and nothing here deletes it. It is read and
// written without a lock, so installing a backend must not overlap with calls from another thread.
Backend* g_backend = nullptr;
// Held apart from g_backend, so it can be set before a backend exists and a swap does not reset
// it.
CodePage g_codePage = CodePage::Windows1252;

// Calls the backend's member when one is installed, else returns the
// result type's empty value.
template <typename Method, typename... Args>
auto Forward(Method method, Args&&... args) {
  using Result = decltype((g_backend->*method)(std::forward<Args>(args)...));
  // The decltype above only names the call and does not run it, so this test is the first real use
  // of g_backend and has to come before the call below.
  if (g_backend == nullptr) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      // Value-initialised: a handle becomes 0, a string empty, a Rect all zeros. Calls whose
      // failure value is -1 cannot use this and test g_backend themselves.
      return Result{};
    }
  }
  // std::forward keeps lvalues as lvalues, so a record such as FileDialog& is passed on from here
  // as the caller's own object, not a copy.
  return (g_backend->*method)(std::forward<Args>(args)...);
}

}  // namespace

// Returns the one replaced so that the caller can put it back later; null uninstalls. Handles are
// not translated on a swap: one obtained earlier is passed unchanged to the new backend.
Backend* InstallBackend(Backend* backend) {
  Backend* previous = g_backend;
  g_backend = backend;
  return previous;
}

Backend* InstalledBackend() {
  return g_backend;
}

// Only stores the value and notifies nobody, so a change counts from the next time the setting is
// read.
void SetCodePage(CodePage page) {
  g_codePage = page;
}

CodePage GetCodePage() {
  return g_codePage;
}

// Forward deduces the member's type from the &Backend:: name, so each member passed this way must
// have a single overload; a second one would make the deduction fail.
std::intptr_t DefaultChildProc(Window window, const Message* message) {
  return Forward(&Backend::DefaultChildProc, window, message);
}

bool RegisterWindowClass(const WindowClass& windowClass) {
  return Forward(&Backend::RegisterWindowClass, windowClass);
}
bool UnregisterWindowClass(const char* name) {
  return Forward(&Backend::UnregisterWindowClass, name);
}
// Create and Size run before the caller has the returned handle, so the child's procedure must
// work with its own window argument and not with a handle the caller is about to store.
Window MdiCreate(Window client, const MdiCreateRecord& record) {
  return Forward(&Backend::MdiCreate, client, record);
}
void MdiActivate(Window client, Window child) {
  Forward(&Backend::MdiActivate, client, child);
}
void MdiMaximize(Window client, Window child) {
  Forward(&Backend::MdiMaximize, client, child);
}
void MdiDestroy(Window client, Window child) {
  Forward(&Backend::MdiDestroy, client, child);
}
Window MdiGetActive(Window client, bool* maximized) {
  // Forward's empty value covers only the return value, so the out parameter is cleared here;
  // otherwise the caller would read whatever its bool held before.
  if (g_backend == nullptr && maximized != nullptr) *maximized = false;
  return Forward(&Backend::MdiGetActive, client, maximized);
}

Window CreateControl(Window parent, const ControlSpec& spec) {
  return Forward(&Backend::CreateControl, parent, spec);
}
Window GetControl(Window parent, int id) {
  return Forward(&Backend::GetControl, parent, id);
}
Window GetParent(Window window) {
  return Forward(&Backend::GetParent, window);
}
bool IsWindow(Window window) {
  return Forward(&Backend::IsWindow, window);
}

void SetText(Window window, std::string_view text) {
  Forward(&Backend::SetText, window, text);
}
std::string GetText(Window window) {
  std::string text = Forward(&Backend::GetText, window);
  // For "ab", NUL, "cd" the size is 5 and find gives 2, so two bytes stay. With no NUL, find gives
  // npos, the largest size_t, and min picks the size; resizing to npos itself would throw.
  text.resize(std::min(text.size(), text.find('\0')));  // a window's text is a C string
  return text;
}
// Counts bytes, not characters: in Utf8 a two-byte letter adds 2. Each call fetches the whole
// text.
std::size_t GetTextLength(Window window) {
  return GetText(window).size();
}

void MoveWindow(Window window, int x, int y, int width, int height, bool repaint) {
  Forward(&Backend::MoveWindow, window, x, y, width, height, repaint);
}
Rect GetClientRect(Window window) {
  return Forward(&Backend::GetClientRect, window);
}
// Without a backend the result is (0, 0), not the point passed in.
Point ClientToScreen(Window window, Point point) {
  return Forward(&Backend::ClientToScreen, window, point);
}
void Invalidate(Window window) {
  Forward(&Backend::Invalidate, window);
}

void SetFocus(Window window) {
  Forward(&Backend::SetFocus, window);
}
Window GetFocus() {
  return Forward(&Backend::GetFocus);
}
void EnableWindow(Window window, bool enabled) {
  Forward(&Backend::EnableWindow, window, enabled);
}
// Without a backend the answer is false, the same as for a disabled window.
bool IsWindowEnabled(Window window) {
  return Forward(&Backend::IsWindowEnabled, window);
}

void SendClose(Window window) {
  Forward(&Backend::SendClose, window);
}
std::intptr_t SendCommand(Window window, int id, int notification) {
  return Forward(&Backend::SendCommand, window, id, notification);
}
void DestroyWindow(Window window) {
  Forward(&Backend::DestroyWindow, window);
}

Object StockFixedFont() {
  return Forward(&Backend::StockFixedFont);
}
void SetFont(Window control, Object font, bool redraw) {
  Forward(&Backend::SetFont, control, font, redraw);
}

void ListReset(Window list) {
  Forward(&Backend::ListReset, list);
}
// Use the returned index for ListSetItemData rather than count - 1, since a sorted list may place
// the line anywhere.
int ListAdd(Window list, std::string_view text) {
  return ListInsert(list, -1, text);
}
int ListInsert(Window list, int index, std::string_view text) {
  // Tested here because Forward would return 0, which is the index of a list's first line.
  if (g_backend == nullptr) return -1;
  return g_backend->ListInsert(list, index, text);
}
void ListDelete(Window list, int index) {
  Forward(&Backend::ListDelete, list, index);
}
int ListCount(Window list) {
  return Forward(&Backend::ListCount, list);
}
std::string ListGetText(Window list, int index) {
  return Forward(&Backend::ListGetText, list, index);
}
void ListSetSelection(Window list, int index) {
  Forward(&Backend::ListSetSelection, list, index);
}
int ListGetSelection(Window list) {
  // A 0 from Forward would read as the first line being selected.
  if (g_backend == nullptr) return -1;
  return g_backend->ListGetSelection(list);
}
void ListSetItemData(Window list, int index, std::int32_t data) {
  Forward(&Backend::ListSetItemData, list, index, data);
}
// A 0 can be stored data as well as the empty answer, so it does not show whether anything was
// set.
std::int32_t ListGetItemData(Window list, int index) {
  return Forward(&Backend::ListGetItemData, list, index);
}
void SetRedraw(Window window, bool redraw) {
  Forward(&Backend::SetRedraw, window, redraw);
}

int EditLineCount(Window edit) {
  return Forward(&Backend::EditLineCount, edit);
}
int ComboAdd(Window combo, std::string_view text) {
  // As in ListInsert, 0 would be a real index, that of the first choice.
  if (g_backend == nullptr) return -1;
  return g_backend->ComboInsert(combo, text);
}

int ComboCount(Window combo) { return Forward(&Backend::ComboCount, combo); }

std::string ComboGetText(Window combo, int index) {
  return Forward(&Backend::ComboGetText, combo, index);
}

void SetToolTip(Window control, std::string_view text) {
  Forward(&Backend::SetToolTip, control, text);
}

void SetAccelerators(Window window, const Accelerator* accelerators, std::size_t count) {
  Forward(&Backend::SetAccelerators, window, accelerators, count);
}

// Built without the backend, so it works the same when none is installed. The prefixes have a
// fixed order, Ctrl, Alt, Shift, whatever their bit values: kKeyPageUp with modifiers 5 (Ctrl 1 +
// Alt 4) gives "Ctrl+Alt+PgUp".
std::string AcceleratorText(const Accelerator& accelerator) {
  std::string text;
  if ((accelerator.modifiers & kModifierCtrl) != 0) text += "Ctrl+";
  if ((accelerator.modifiers & kModifierAlt) != 0) text += "Alt+";
  if ((accelerator.modifiers & kModifierShift) != 0) text += "Shift+";
  // These codes need names because as characters they would mislead: kKeyDelete, 0x2E, would print
  // as a full stop.
  switch (accelerator.key) {
    case kKeyEnter: return text + "Enter";
    case kKeyPageUp: return text + "PgUp";
    case kKeyPageDown: return text + "PgDown";
    case kKeyUp: return text + "Up";
    case kKeyDown: return text + "Down";
    case kKeyDelete: return text + "Del";
    default: break;
  }
  // Only upper-case codes pass, as Key prescribes: 'R' with Ctrl gives "Ctrl+R". For other keys
  // the text is just the prefixes, or empty without modifiers.
  if ((accelerator.key >= 'A' && accelerator.key <= 'Z') ||
      (accelerator.key >= '0' && accelerator.key <= '9')) {
    text += static_cast<char>(accelerator.key);
  }
  return text;
}

std::string EditGetLine(Window edit, int line) {
  return Forward(&Backend::EditGetLine, edit, line);
}

Menu CreatePopupMenu() {
  return Forward(&Backend::CreatePopupMenu);
}
void AppendMenuItem(Menu menu, int id, const char* text) {
  Forward(&Backend::AppendMenuItem, menu, id, text);
}
void DestroyMenu(Menu menu) {
  Forward(&Backend::DestroyMenu, menu);
}
void TrackPopupMenu(Menu menu, Window owner, Point screen) {
  Forward(&Backend::TrackPopupMenu, menu, owner, screen);
}

std::intptr_t DialogBox(const Resources& resources, int templateId, Window owner, DialogProc proc,
                        std::intptr_t param) {
  // Keeps a dialog that never opened apart from one ended with the result 0.
  if (g_backend == nullptr) return -1;
  return g_backend->DialogBox(resources, templateId, owner, proc, param);
}
// Failure is 0 here, not -1 as in DialogBox, because the result is a handle.
Window CreateDialog(const Resources& resources, int templateId, Window owner, DialogProc proc) {
  return Forward(&Backend::CreateDialog, resources, templateId, owner, proc);
}
void EndDialog(Window dialog, std::intptr_t result) {
  Forward(&Backend::EndDialog, dialog, result);
}
// Without a backend the 0 matches none of the button constants, so compare with kMessageBoxYes to
// confirm an action; a test for "not No" would take 0 as consent.
int MessageBox(Window owner, const char* text, const char* caption, MessageBoxStyle style) {
  return Forward(&Backend::MessageBox, owner, text, caption, style);
}
// Without a backend this reads as cancelled and dialog.file keeps the proposed name.
bool GetOpenFileName(FileDialog& dialog) {
  return Forward(&Backend::GetOpenFileName, dialog);
}
bool GetSaveFileName(FileDialog& dialog) {
  return Forward(&Backend::GetSaveFileName, dialog);
}
bool BrowseForFolder(FolderDialog& dialog) {
  return Forward(&Backend::BrowseForFolder, dialog);
}

// Without a backend the context is 0 and the painting calls below do nothing, so a paint procedure
// can run through unchanged.
Context BeginPaint(Window window) {
  return Forward(&Backend::BeginPaint, window);
}
void EndPaint(Window window, Context context) {
  Forward(&Backend::EndPaint, window, context);
}
Object GetStockObject(StockObject which) {
  return Forward(&Backend::GetStockObject, which);
}
// Keep the result and select it back before deleting the object selected here.
Object SelectObject(Context context, Object object) {
  return Forward(&Backend::SelectObject, context, object);
}
void DeleteObject(Object object) {
  Forward(&Backend::DeleteObject, object);
}
void MoveTo(Context context, int x, int y) {
  Forward(&Backend::MoveTo, context, x, y);
}
void LineTo(Context context, int x, int y) {
  Forward(&Backend::LineTo, context, x, y);
}
Object CreateRectRegion(const Rect& rect) {
  return Forward(&Backend::CreateRectRegion, rect);
}
void PaintRegion(Context context, Object region) {
  Forward(&Backend::PaintRegion, context, region);
}
Object LoadBitmap(const Resources& resources, int id) {
  return Forward(&Backend::LoadBitmap, resources, id);
}
Point BitmapSize(Object bitmap) {
  return Forward(&Backend::BitmapSize, bitmap);
}
Context CreateCompatibleContext(Context context) {
  return Forward(&Backend::CreateCompatibleContext, context);
}
void DeleteContext(Context context) {
  Forward(&Backend::DeleteContext, context);
}
void BitBlt(Context target, int x, int y, int width, int height, Context source, int sourceX,
            int sourceY) {
  Forward(&Backend::BitBlt, target, x, y, width, height, source, sourceX, sourceY);
}
void TextOut(Context context, int x, int y, std::string_view text) {
  Forward(&Backend::TextOut, context, x, y, text);
}

bool PrintDialogBox(PrintDialog& dialog) {
  return Forward(&Backend::PrintDialogBox, dialog);
}
// Without a backend all metrics are 0, as are DeviceWidth and DeviceHeight, so check the line
// height before dividing a page by it.
TextMetrics GetTextMetrics(Context context) {
  return Forward(&Backend::GetTextMetrics, context);
}
int DeviceWidth(Context context) {
  return Forward(&Backend::DeviceWidth, context);
}
int DeviceHeight(Context context) {
  return Forward(&Backend::DeviceHeight, context);
}
// The procedure is a plain function pointer given only the context and an error code, so any state
// of the job it needs must be reachable some other way.
void SetAbortProc(Context context, AbortProc proc) {
  Forward(&Backend::SetAbortProc, context, proc);
}
int StartDoc(Context context, const char* name) {
  if (g_backend == nullptr) return -1;
  return g_backend->StartDoc(context, name);
}
int StartPage(Context context) {
  if (g_backend == nullptr) return -1;
  return g_backend->StartPage(context);
}
int EndPage(Context context) {
  // EndPage reports failure as a negative number, so the 0 from Forward would pass for success.
  if (g_backend == nullptr) return -1;
  return g_backend->EndPage(context);
}
int EndDoc(Context context) {
  if (g_backend == nullptr) return -1;
  return g_backend->EndDoc(context);
}

// Without a backend this is false, so a loop that drains the queue ends at once, and *queued is
// left untouched.
bool PeekMessage(QueuedMessage* queued) {
  return Forward(&Backend::PeekMessage, queued);
}
// Ask this before DispatchMessage and dispatch only on false; on true the dialog has already
// handled the message, and dispatching would deliver it twice.
bool IsDialogMessage(Window dialog, const QueuedMessage& queued) {
  return Forward(&Backend::IsDialogMessage, dialog, queued);
}
void DispatchMessage(const QueuedMessage& queued) {
  Forward(&Backend::DispatchMessage, queued);
}

}  // namespace zeb::ui
