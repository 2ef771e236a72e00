// The headless backend of the window layer: every window, control, menu,
// dialog, painted operation and printed page lives in plain data structures,
// and a test drives them the way a person would — press a button, choose a
// popup item, select or double-click a list line, type into a field, press a
// close box — while scripts answer each dialog, message box, file dialog and
// print dialog. Everything the module did is read back afterwards, and a
// transcript of what a person would have seen can be printed on failure.
//
// Constructing a HeadlessUi installs it as the window layer's backend; its
// destructor puts back whatever was installed before. One thread, no locks:
// messages reach procedures synchronously, exactly as the module sends them.
//
// The semantics this backend defines for the window layer (the Qt backend
// follows them):
// - Handles are nonzero numbers from one counter per process, shared by
//   windows, menus, contexts and objects, and never reused. A destroyed
//   window's handle is invalid: IsWindow is false and calls on it do nothing.
// - Windows have no frame: a window's client area is its whole rectangle.
//   The MDI client sits at kMdiClientOrigin on the screen; a child, control
//   or dialog sits at its rectangle's origin within its parent's (a dialog's:
//   its owner's) client area.
// - MdiCreate sends the new child Create (param = the record's param), then
//   Size with its client size, then activates it (SetFocus) before it
//   returns. Default places cascade kCascadeStep pixels per child created;
//   the default size is three quarters of the MDI client's.
// - Maximising belongs to the MDI client, as on the desktop platform: once a
//   child is maximised, whichever child is active is the maximised one.
//   MdiMaximize sends the child Size with the MDI client's size and
//   activates it; activating another child while maximised sends the old one
//   Size with its own size and the new one Size with the client's. Destroying
//   the last child ends the maximised state.
// - MdiActivate makes the child active and gives it the focus; its procedure
//   gets SetFocus (not when it already had the focus). MdiDestroy destroys the
//   child with its controls and the modeless dialogs it owns, and activates
//   the child that was active before it (which also gets the focus back when
//   the focus was inside the destroyed child). DefaultChildProc: Close
//   destroys the window through its MDI client; every other message returns
//   0.
// - SetFocus on a window with a procedure (MDI child, dialog) sends it
//   SetFocus; on a control it only moves the focus.
// - An owner-drawn button asks its parent to draw it: the parent's procedure
//   gets DrawItem with a context valid for that message and the rectangle
//   (0, 0, width, height). A click on a button is DrawItem(Select,
//   selected=true), DrawItem(Select, selected=false), then Command(id) to the
//   parent; a plain button sends only the Command. Menu items reach the owner
//   as Command(id, kNotifyNone).
// - A list with kStyleNotify reports every selection the user makes (even of
//   the line already selected) as Command(list id, kListSelectionChange); a
//   double click selects the line (with its notification) and then reports
//   kListDoubleClick. ListSetSelection by code reports nothing; an index out
//   of range clears the selection. Sorted lists compare bytes without regard
//   to ASCII case (Alpha before zeta), a new line after its equals; ListInsert
//   at an index does not sort; inserting or deleting keeps the selection on
//   its line (deleting the selected line clears it).
// - Combo boxes are one-line edit fields with choices: typing, ReplaceText
//   and SetText work on their text as on an edit field's; ChooseComboEntry
//   puts a choice there. Keys (PressKey) reach a window's shortcuts first,
//   then a list that wants keys. Tooltips are recorded.
// - Texts are kept as the bytes given, in either code page (ui.h); where
//   characters are counted, a character is one byte in Windows-1252 and one
//   UTF-8 sequence (or one byte that is not part of one) in Utf8, so a test
//   types "\u4F60\u597D" as two characters.
// - Edit fields: multi-line text uses CR LF line ends, and EditLineCount /
//   EditGetLine split on them alone (an empty field has one line). Typing
//   appends at the end; a typed "\n" becomes CR LF in a multi-line field and
//   is dropped in a one-line one. A one-line field without kStyleAutoHScroll
//   takes no more characters than its width shows (width / the font's
//   average character width), and never part of one. A read-only field
//   takes nothing. Each typing action that changed the text sends the
//   parent one Command(id, kEditChange); SetText by code sends nothing.
// - A disabled window — EnableWindow false on it, or on the MDI child or
//   dialog it belongs to — gets no input: no Command from controls or menus,
//   no RightButtonDown, no list selection, no typing, no close box. Code may
//   still send it messages (SendCommand, SendClose, DispatchMessage).
// - Painting is on demand: Invalidate (and creation, Size, SetRedraw(true))
//   marks a window; Paint(), PaintPending() or reading a window's paint
//   sends Paint to the window and then DrawItem(DrawEntire) for each of its
//   owner-drawn buttons. The ops between BeginPaint and EndPaint replace the
//   window's last paint. A context starts with the white brush, the black pen
//   and the system font selected; a memory context with a 1x1 bitmap.
//   SelectObject returns the object it replaces (a region's previous region,
//   0 at first; regions do not clip). LineTo draws from the current position
//   up to, not including, the end point.
// - Dialogs come from their templates: dialog units become pixels with the
//   dialog font's metrics (x and width in quarters of kDialogFont's average
//   width, y and height in eighths of its height), items become controls with
//   the dialog font; a list item reports to the dialog procedure as a
//   window's list reports to its window. DialogBox sends InitDialog(param),
//   then runs the next script queued for that template id (ExpectDialog),
//   and returns what EndDialog was given. With no script queued it records
//   an unexpected dialog and returns -1 at once. A script that does not end
//   its dialog is a test failure (the dialog returns -1). While a modal
//   dialog runs the focus is in it: on its first TABSTOP item, else its
//   first edit field or list, else the dialog itself — set before
//   InitDialog, so that the procedure may move it — and given back
//   afterwards, without a message; its owner stays enabled. CreateDialog
//   sends InitDialog(0); the dialog stays until DestroyWindow or its owner's
//   destruction. The close box of a dialog sends Close to its procedure.
// - Message boxes are recorded and answered OK; a Yes/No question is
//   answered Yes unless an answer was queued (QueueMessageBoxAnswer). File dialogs and folder
//   choosers are recorded and answered from one queue (a path, or cancel),
//   in the order they come up; with none queued they are cancelled and
//   recorded as unexpected. A folder comes back without a trailing '/'; one
//   that does not fit FolderDialog::folder is cancelled. The print dialog
//   likewise (copies and collation, or cancel).
// - Printing: StartDoc returns the job number (1, 2, ...), or -1 when the
//   context is no printer, a job is already open, or RefuseNextDoc() was
//   called. At each EndPage the test's hook runs first, then the abort
//   procedure (error 0); a 0 from it stops the job and EndPage returns -1 (the
//   page is not printed). EndDoc ends an open job (1), else -1. Deleting a
//   printer context with its job still open stops the job.
// - Posted messages wait in one queue, first in first out, for PeekMessage.
//   IsDialogMessage(dialog, m) delivers m to the dialog's procedure when m is
//   for the dialog or one of its items; DispatchMessage delivers to the
//   window's procedure (a control's message to nobody).
//
// Test errors — driving a control that does not exist, choosing a popup item
// the menu does not have, a right click that shows no menu when a choice was
// asked for, a dialog script left open — are reported as GoogleTest
// failures. What the module did unexpectedly (a dialog, file dialog or print
// dialog nobody scripted) is recorded in Unexpected() and the transcript.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/headless/canvas.h"
#include "platform/ui/ui.h"

namespace zeb::ui {

// Where the MDI client sits on the screen (a frame's caption and menu above).
inline constexpr Point kMdiClientOrigin{0, 40};
inline constexpr int kDefaultClientWidth = 800;
inline constexpr int kDefaultClientHeight = 600;
inline constexpr int kCascadeStep = 20;  // default places: 0, 20, 40, ... 140, then 0 again

// The fonts' metrics in this backend.
struct FontMetrics {
  int averageCharWidth = 0;
  int height = 0;
  int externalLeading = 0;
};
inline constexpr FontMetrics kSystemFont{7, 16, 0};  // controls' default
inline constexpr FontMetrics kDialogFont{6, 13, 0};  // every dialog's font
inline constexpr FontMetrics kFixedFont{8, 13, 0};   // StockFixedFont

inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kLightGray = 0xC0C0C0;
inline constexpr std::uint32_t kBlack = 0x000000;

enum class WindowType : std::uint8_t { MdiClient, MdiChild, Dialog, Control };

struct WindowInfo {
  Window handle = 0;
  WindowType type = WindowType::MdiChild;
  Window parent = 0;      // MDI client of a child, owner of a dialog, parent of a control
  std::string className;  // MDI children
  std::string title;      // caption of a child or dialog, text of a control
  Rect rect;              // in the parent's client area (the MDI client's: on the screen)
  std::uint32_t style = 0;
  bool enabled = true;     // its own state (IsWindowEnabled)
  bool takesInput = true;  // enabled, and so is the child or dialog it belongs to
  bool active = false;     // the active MDI child
  bool maximized = false;  // shown maximised (only the active child can be)
  bool focused = false;
  int icon = 0;  // the class icon's id; 0 when the class has none
  Background background = Background::White;
  int templateId = 0;  // dialogs
  bool modal = false;  // dialogs
  std::vector<Accelerator> accelerators;
};

struct ListLine {
  std::string text;
  std::int32_t data = 0;
};

struct ControlInfo {
  Window handle = 0;
  Window parent = 0;
  ControlKind kind = ControlKind::Static;
  int id = 0;
  std::string text;
  std::uint32_t style = 0;
  Rect rect;  // in the parent's client area
  Object font = 0;
  bool enabled = true;
  bool takesInput = true;
  bool focused = false;
  bool redraw = true;           // SetRedraw state
  std::vector<ListLine> lines;  // lists; a combo box's choices
  int selection = -1;           // lists
  std::string toolTip;
};

// One painted operation, in the coordinates of the context it went to.
enum class PaintOpKind : std::uint8_t { Line, Fill, Blit, Text };

struct PaintOp {
  PaintOpKind kind = PaintOpKind::Line;
  Point from, to;                        // Line: from the current position to the end point
  Object object = 0;                     // Line: the pen; Fill: the brush
  std::uint32_t color = 0;               // Line: the pen's; Fill: the brush's (0xRRGGBB)
  Rect rect;                             // Fill: the region; Blit: the target rectangle
  int bitmapId = 0;                      // Blit: the resource id (0: no bitmap in the source)
  Point source;                          // Blit: the source origin in the bitmap
  Point at;                              // Text
  std::string text;                      // Text
  std::shared_ptr<const Canvas> bitmap;  // Blit: the bitmap's pixels, as loaded
};

// One DrawItem an owner-drawn button's parent answered.
struct ButtonDraw {
  DrawAction action = DrawAction::DrawEntire;
  bool selected = false;
  std::vector<PaintOp> ops;
};

struct PopupRecord {
  Window owner = 0;
  Point screen;
  std::vector<std::pair<int, std::string>> items;  // id, text, in order
  int chosen = 0;                                  // 0: dismissed
};

struct DialogRecord {
  int templateId = 0;
  std::string caption;
  Window owner = 0;
  Window handle = 0;
  bool modal = true;
  bool scripted = false;  // a script ran it
  bool ended = false;     // EndDialog (modal) or destroyed (modeless)
  std::intptr_t result = 0;
};

struct MessageBoxRecord {
  Window owner = 0;
  std::string text;
  std::string caption;
  MessageBoxStyle style = MessageBoxStyle::Ok;
};

enum class FileDialogKind : std::uint8_t { Open, Save, Folder };

// A file dialog or folder chooser as it was asked and answered.
struct FileDialogRecord {
  FileDialogKind kind = FileDialogKind::Open;
  Window owner = 0;
  std::string title;
  std::string proposed;  // the file name the module proposed; the folder shown first
  std::string filterName;
  std::string filterPattern;
  std::uint32_t flags = 0;
  std::optional<std::string> answer;  // the chosen path; none: cancelled
};

struct PrintDialogRecord {
  Window owner = 0;
  bool pageRange = false;
  bool answered = false;  // a queued answer other than cancel
  int copies = 1;
  bool collate = true;
};

struct PrinterMetrics {
  int charHeight = 50;
  int externalLeading = 8;
  int averageCharWidth = 25;
  int width = 2400;  // printable pixels: 8 x 10.5 inches at 300 dots per inch
  int height = 3150;
};

struct PrintedText {
  int x = 0;
  int y = 0;
  std::string text;
};

struct PrintedPage {
  std::vector<PrintedText> texts;
};

enum class PrintJobState : std::uint8_t { Started, Ended, Stopped };

struct PrintJob {
  std::string name;
  int copies = 1;
  bool collate = true;
  std::vector<PrintedPage> pages;  // the pages EndPage took, in order
  PrintJobState state = PrintJobState::Started;
};

class HeadlessUi;
namespace headless {
struct State;
}

// The dialog a script is running, as the person in front of it sees it.
class RunningDialog {
 public:
  RunningDialog(HeadlessUi& ui, Window dialog) : ui_(ui), dialog_(dialog) {}
  Window handle() const { return dialog_; }
  HeadlessUi& ui() { return ui_; }
  std::string Caption() const;
  std::string Text(int id) const;               // an item's text
  bool Type(int id, std::string_view text);     // appends, as typed
  bool Replace(int id, std::string_view text);  // clears, then types
  bool Select(int id, int index);               // a list line, as SelectLine
  bool DoubleClick(int id, int index);          // a list line, as DoubleClickLine
  bool Press(int id);                           // a push button
  bool ended() const;                           // EndDialog was called

 private:
  HeadlessUi& ui_;
  Window dialog_;
};

using DialogScript = std::function<void(RunningDialog&)>;

class HeadlessUi : public Backend {
 public:
  HeadlessUi();
  ~HeadlessUi() override;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  // --- The MDI client and what is open --------------------------------------

  Window CreateMdiClient(int width = kDefaultClientWidth, int height = kDefaultClientHeight);
  // Resizes the client; a maximised child gets Size with the new size.
  void ResizeMdiClient(Window client, int width, int height);
  std::vector<Window> MdiChildren(Window client) const;  // in creation order
  // The first open MDI child of the class (names compare without case), or 0.
  Window FindWindow(std::string_view className) const;
  Window FindWindowByTitle(std::string_view title) const;
  std::optional<WindowInfo> Info(Window window) const;
  std::vector<ControlInfo> Controls(Window parent) const;  // in creation order
  std::optional<ControlInfo> Control(Window parent, int id) const;
  std::optional<ControlInfo> Control(Window control) const;
  std::vector<Window> OpenDialogs() const;  // running modal ones and modeless ones
  Window FindDialog(int templateId) const;  // the newest open one, or 0

  // --- A person's actions (true when the input reached the window) ----------

  bool PressButton(Window parent, int id);
  bool PressButton(Window button);
  // Right button at a client point; a menu the window shows is dismissed.
  bool RightClick(Window window, Point client);
  // Right button at a client point, then the item with this id in the popup
  // menu the window shows.
  bool ChoosePopupItem(Window window, Point client, int id);
  // The choice for the next popup menu tracked, however it is opened.
  void QueuePopupChoice(int id);
  bool SelectLine(Window parent, int id, int index);
  bool SelectLine(Window list, int index);
  bool DoubleClickLine(Window parent, int id, int index);
  bool DoubleClickLine(Window list, int index);
  bool Type(Window parent, int id, std::string_view text);
  bool Type(Window edit, std::string_view text);
  bool ReplaceText(Window parent, int id, std::string_view text);
  bool ReplaceText(Window edit, std::string_view text);
  // Picks a choice of a combo box's drop-down list: it becomes the text, and
  // the parent hears Command(id, kEditChange).
  bool ChooseComboEntry(Window parent, int id, int index);
  // A key pressed while `window` (a control, or an MDI child) has the focus:
  // the shortcuts of the child or dialog it belongs to come first; else a
  // list with kStyleWantKeys reports Command(list id, kListKey) with the
  // key as param. True when the key did something.
  bool PressKey(Window window, int key, std::uint8_t modifiers = kModifierNone);
  bool PressCloseBox(Window window);
  // Clicks into the window: an MDI child is activated, a control's child too.
  bool Focus(Window window);

  // --- Dialogs, message boxes, file dialogs --------------------------------

  // Queues the script for the next DialogBox of the template.
  void ExpectDialog(int templateId, DialogScript script);
  std::size_t PendingDialogScripts() const;
  const std::vector<DialogRecord>& Dialogs() const;
  const std::vector<MessageBoxRecord>& MessageBoxes() const;
  // The answer (kMessageBoxYes or kMessageBoxNo) to the next Yes/No question.
  void QueueMessageBoxAnswer(int answer);
  // The answer to the next file dialog or folder chooser.
  void QueueFileAnswer(std::string path);
  void QueueFileCancel();
  const std::vector<FileDialogRecord>& FileDialogs() const;
  const std::vector<PopupRecord>& Popups() const;
  // What the module did that no script expected, one line each.
  const std::vector<std::string>& Unexpected() const;

  // --- Painting -------------------------------------------------------------

  void Paint(Window window);  // now, whether marked or not
  void PaintPending();        // every marked window and button
  // The ops of the window's last paint (painting it first when marked).
  std::vector<PaintOp> LastPaint(Window window);
  // Every DrawItem the button's parent answered, oldest first (drawing
  // it first when marked); the last one is what the button shows.
  std::vector<ButtonDraw> ButtonDraws(Window button);
  // The client area as a person sees it: the background, the last paint's
  // ops in order, then each owner-drawn button's last draw in its rectangle.
  Canvas Render(Window window);
  Canvas RenderButton(Window button);  // on a light gray face
  // Live objects, contexts and menus the module created and has not freed.
  int LiveObjects() const;
  int LiveContexts() const;
  int LiveMenus() const;

  // --- Printing and the message queue ---------------------------------------

  void QueuePrintAnswer(int copies, bool collate);
  void QueuePrintCancel();
  const std::vector<PrintDialogRecord>& PrintDialogs() const;
  void SetPrinterMetrics(const PrinterMetrics& metrics);  // what printer contexts report
  const std::vector<PrintJob>& PrintJobs() const;
  // Called at each EndPage before the abort procedure, with the page number
  // (1, 2, ...) of the open job (PrintJobs().back()).
  void OnEndPage(std::function<void(int page)> hook);
  void RefuseNextDoc();

  void PostMessage(Window window, const Message& message);
  void PostCommand(Window window, int id, int notification = kNotifyNone);
  std::size_t QueuedMessages() const;

  // --- The transcript -------------------------------------------------------

  const std::vector<std::string>& Transcript() const;
  std::string TranscriptText() const;  // one line each, newline-terminated

  // --- Backend ----------------------------------------------------------------

  std::intptr_t DefaultChildProc(Window window, const Message* message) override;
  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool UnregisterWindowClass(const char* name) override;
  Window MdiCreate(Window client, const MdiCreateRecord& record) override;
  void MdiActivate(Window client, Window child) override;
  void MdiMaximize(Window client, Window child) override;
  void MdiDestroy(Window client, Window child) override;
  Window MdiGetActive(Window client, bool* maximized) override;

  Window CreateControl(Window parent, const ControlSpec& spec) override;
  Window GetControl(Window parent, int id) override;
  Window GetParent(Window window) override;
  bool IsWindow(Window window) override;
  void SetText(Window window, std::string_view text) override;
  std::string GetText(Window window) override;
  void MoveWindow(Window window, int x, int y, int width, int height, bool repaint) override;
  Rect GetClientRect(Window window) override;
  Point ClientToScreen(Window window, Point point) override;
  void Invalidate(Window window) override;
  void SetFocus(Window window) override;
  Window GetFocus() override;
  void EnableWindow(Window window, bool enabled) override;
  bool IsWindowEnabled(Window window) override;
  void SendClose(Window window) override;
  std::intptr_t SendCommand(Window window, int id, int notification) override;
  void DestroyWindow(Window window) override;
  Object StockFixedFont() override;
  void SetFont(Window control, Object font, bool redraw) override;

  void ListReset(Window list) override;
  int ListInsert(Window list, int index, std::string_view text) override;
  void ListDelete(Window list, int index) override;
  int ListCount(Window list) override;
  std::string ListGetText(Window list, int index) override;
  void ListSetSelection(Window list, int index) override;
  int ListGetSelection(Window list) override;
  void ListSetItemData(Window list, int index, std::int32_t data) override;
  std::int32_t ListGetItemData(Window list, int index) override;
  void SetRedraw(Window window, bool redraw) override;
  int ComboInsert(Window combo, std::string_view text) override;
  int ComboCount(Window combo) override;
  std::string ComboGetText(Window combo, int index) override;
  void SetToolTip(Window control, std::string_view text) override;
  void SetAccelerators(Window window, const Accelerator* accelerators,
                       std::size_t count) override;
  int EditLineCount(Window edit) override;
  std::string EditGetLine(Window edit, int line) override;

  Menu CreatePopupMenu() override;
  void AppendMenuItem(Menu menu, int id, const char* text) override;
  void DestroyMenu(Menu menu) override;
  void TrackPopupMenu(Menu menu, Window owner, Point screen) override;

  std::intptr_t DialogBox(const Resources& resources, int templateId, Window owner, DialogProc proc,
                          std::intptr_t param) override;
  Window CreateDialog(const Resources& resources, int templateId, Window owner,
                      DialogProc proc) override;
  void EndDialog(Window dialog, std::intptr_t result) override;
  int MessageBox(Window owner, const char* text, const char* caption,
                 MessageBoxStyle style) override;
  bool GetOpenFileName(FileDialog& dialog) override;
  bool GetSaveFileName(FileDialog& dialog) override;
  bool BrowseForFolder(FolderDialog& dialog) override;

  Context BeginPaint(Window window) override;
  void EndPaint(Window window, Context context) override;
  Object GetStockObject(StockObject which) override;
  Object SelectObject(Context context, Object object) override;
  void DeleteObject(Object object) override;
  void MoveTo(Context context, int x, int y) override;
  void LineTo(Context context, int x, int y) override;
  Object CreateRectRegion(const Rect& rect) override;
  void PaintRegion(Context context, Object region) override;
  Object LoadBitmap(const Resources& resources, int id) override;
  Point BitmapSize(Object bitmap) override;
  Context CreateCompatibleContext(Context context) override;
  void DeleteContext(Context context) override;
  void BitBlt(Context target, int x, int y, int width, int height, Context source, int sourceX,
              int sourceY) override;
  void TextOut(Context context, int x, int y, std::string_view text) override;

  bool PrintDialogBox(PrintDialog& dialog) override;
  TextMetrics GetTextMetrics(Context context) override;
  int DeviceWidth(Context context) override;
  int DeviceHeight(Context context) override;
  void SetAbortProc(Context context, AbortProc proc) override;
  int StartDoc(Context context, const char* name) override;
  int StartPage(Context context) override;
  int EndPage(Context context) override;
  int EndDoc(Context context) override;
  bool PeekMessage(QueuedMessage* queued) override;
  bool IsDialogMessage(Window dialog, const QueuedMessage& queued) override;
  void DispatchMessage(const QueuedMessage& queued) override;

 private:
  friend class RunningDialog;

  std::unique_ptr<headless::State> state_;  // everything (headless_state.h)
  Backend* previous_ = nullptr;
};

}  // namespace zeb::ui
