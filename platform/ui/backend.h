// The backend of the window layer: one virtual per operation of ui.h, with
// the same arguments. The host installs one before it loads the terminal
// module — the Qt backend (platform/ui/qt) in the terminal program, the
// headless backend (platform/ui/headless) in tests — and every ui:: call
// forwards to it.
#pragma once

#include "platform/ui/ui.h"

namespace zeb::ui {

// Dispatches each window operation to whichever implementation is installed, so callers work with
// handles and plain records and never see the toolkit behind them. Windows, menus, contexts and
// drawing objects are handed out by some calls and passed back to others, which makes their
// meaning private to the backend that made them. Every operation is pure virtual: adding one here
// means implementing it in each concrete backend before that backend can be created again.
class Backend {
 public:
  // Virtual so that a backend deleted through a Backend pointer runs its own destructor.
  virtual ~Backend() = default;

  virtual std::intptr_t DefaultChildProc(Window window, const Message* message) = 0;

  virtual bool RegisterWindowClass(const WindowClass& windowClass) = 0;
  virtual bool UnregisterWindowClass(const char* name) = 0;
  virtual Window MdiCreate(Window client, const MdiCreateRecord& record) = 0;
  virtual void MdiActivate(Window client, Window child) = 0;
  virtual void MdiMaximize(Window client, Window child) = 0;
  virtual void MdiDestroy(Window client, Window child) = 0;
  // The window comes back as the result and its maximized state through the pointer.
  virtual Window MdiGetActive(Window client, bool* maximized) = 0;

  virtual Window CreateControl(Window parent, const ControlSpec& spec) = 0;
  virtual Window GetControl(Window parent, int id) = 0;
  virtual Window GetParent(Window window) = 0;
  virtual bool IsWindow(Window window) = 0;
  // The view need not end in a NUL, so an implementation has to go by its size. GetText returns a
  // string of its own, which stays usable after the window changes or goes.
  virtual void SetText(Window window, std::string_view text) = 0;
  virtual std::string GetText(Window window) = 0;
  virtual void MoveWindow(Window window, int x, int y, int width, int height, bool repaint) = 0;
  virtual Rect GetClientRect(Window window) = 0;
  virtual Point ClientToScreen(Window window, Point point) = 0;
  virtual void Invalidate(Window window) = 0;
  virtual void SetFocus(Window window) = 0;
  virtual Window GetFocus() = 0;
  virtual void EnableWindow(Window window, bool enabled) = 0;
  virtual bool IsWindowEnabled(Window window) = 0;
  virtual void SendClose(Window window) = 0;
  virtual std::intptr_t SendCommand(Window window, int id, int notification) = 0;
  virtual void DestroyWindow(Window window) = 0;
  virtual Object StockFixedFont() = 0;
  virtual void SetFont(Window control, Object font, bool redraw) = 0;

  virtual void ListReset(Window list) = 0;
  virtual int ListInsert(Window list, int index, std::string_view text) = 0;  // -1: add
  virtual void ListDelete(Window list, int index) = 0;
  virtual int ListCount(Window list) = 0;
  virtual std::string ListGetText(Window list, int index) = 0;
  virtual void ListSetSelection(Window list, int index) = 0;
  virtual int ListGetSelection(Window list) = 0;
  // Item data is 32 bits wide, so a pointer does not fit in it on a 64-bit platform; store an
  // index or a number.
  virtual void ListSetItemData(Window list, int index, std::int32_t data) = 0;
  virtual std::int32_t ListGetItemData(Window list, int index) = 0;
  virtual void SetRedraw(Window window, bool redraw) = 0;
  virtual int ComboInsert(Window combo, std::string_view text) = 0;
  virtual int ComboCount(Window combo) = 0;
  virtual std::string ComboGetText(Window combo, int index) = 0;
  virtual void SetToolTip(Window control, std::string_view text) = 0;
  // The array carries no end mark; `count` gives its length.
  virtual void SetAccelerators(Window window, const Accelerator* accelerators,
                               std::size_t count) = 0;
  virtual int EditLineCount(Window edit) = 0;
  virtual std::string EditGetLine(Window edit, int line) = 0;

  virtual Menu CreatePopupMenu() = 0;
  virtual void AppendMenuItem(Menu menu, int id, const char* text) = 0;
  virtual void DestroyMenu(Menu menu) = 0;
  virtual void TrackPopupMenu(Menu menu, Window owner, Point screen) = 0;

  // Modal: it returns once the dialog has ended, with the value given to EndDialog. The headless
  // backend returns -1 when the template is not found.
  virtual std::intptr_t DialogBox(const Resources& resources, int templateId, Window owner,
                                  DialogProc proc, std::intptr_t param) = 0;
  // Modeless: the call returns the dialog's handle while the dialog is still open. The headless
  // backend returns 0 when the template is not found.
  virtual Window CreateDialog(const Resources& resources, int templateId, Window owner,
                              DialogProc proc) = 0;
  // Meant to be called from within a modal dialog's procedure. The headless backend only marks the
  // dialog as ended here and destroys its window later, in DialogBox.
  virtual void EndDialog(Window dialog, std::intptr_t result) = 0;
  virtual int MessageBox(Window owner, const char* text, const char* caption,
                         MessageBoxStyle style) = 0;
  // The record is both input and output: its path buffer holds the proposed path on entry and the
  // chosen one when the result is true. The headless backend leaves the buffer as it was when the
  // result is false.
  virtual bool GetOpenFileName(FileDialog& dialog) = 0;
  virtual bool GetSaveFileName(FileDialog& dialog) = 0;
  virtual bool BrowseForFolder(FolderDialog& dialog) = 0;

  // The context returned here is the one to hand back to EndPaint for the same window.
  virtual Context BeginPaint(Window window) = 0;
  virtual void EndPaint(Window window, Context context) = 0;
  virtual Object GetStockObject(StockObject which) = 0;
  virtual Object SelectObject(Context context, Object object) = 0;
  virtual void DeleteObject(Object object) = 0;
  virtual void MoveTo(Context context, int x, int y) = 0;
  virtual void LineTo(Context context, int x, int y) = 0;
  virtual Object CreateRectRegion(const Rect& rect) = 0;
  virtual void PaintRegion(Context context, Object region) = 0;
  virtual Object LoadBitmap(const Resources& resources, int id) = 0;
  virtual Point BitmapSize(Object bitmap) = 0;
  virtual Context CreateCompatibleContext(Context context) = 0;
  virtual void DeleteContext(Context context) = 0;
  virtual void BitBlt(Context target, int x, int y, int width, int height, Context source,
                      int sourceX, int sourceY) = 0;
  virtual void TextOut(Context context, int x, int y, std::string_view text) = 0;

  virtual bool PrintDialogBox(PrintDialog& dialog) = 0;
  virtual TextMetrics GetTextMetrics(Context context) = 0;
  virtual int DeviceWidth(Context context) = 0;
  virtual int DeviceHeight(Context context) = 0;
  virtual void SetAbortProc(Context context, AbortProc proc) = 0;
  virtual int StartDoc(Context context, const char* name) = 0;
  virtual int StartPage(Context context) = 0;
  virtual int EndPage(Context context) = 0;
  virtual int EndDoc(Context context) = 0;
  // Fills in the message that IsDialogMessage and DispatchMessage then take by reference.
  virtual bool PeekMessage(QueuedMessage* queued) = 0;
  virtual bool IsDialogMessage(Window dialog, const QueuedMessage& queued) = 0;
  virtual void DispatchMessage(const QueuedMessage& queued) = 0;
};

// Installs the backend every ui:: call forwards to (not owned; null
// removes it). Returns the one it replaces.
Backend* InstallBackend(Backend* backend);
// The backend is not owned by the layer, so whoever installed it must keep it alive until it is
// replaced or removed. The result can be null, since installing null removes the backend.
Backend* InstalledBackend();

}  // namespace zeb::ui
