// The window layer: the small toolkit the terminal module's windows are
// written against — window classes with window procedures that receive
// typed messages, an MDI client, list boxes, edit fields, owner-drawn
// buttons, static texts, popup menus, dialogs built from templates, message
// boxes, file dialogs, a painter, fonts and printing.
//
// Every function forwards to the backend the host installed (backend.h):
// the Qt backend in the terminal program, the headless backend in tests.
// Without a backend every call does nothing and returns 0, false or empty —
// or -1 where that is the call's "none" or failure: ListInsert, ListAdd,
// ListGetSelection, DialogBox, StartDoc, StartPage, EndPage, EndDoc.
//
// Handles are plain numbers, so a module can keep them in plain records:
// 0 is never a valid handle. A handle whose window was destroyed is simply
// no longer valid (IsWindow says so); calls on it do nothing.
//
// Messages go to a window procedure synchronously, on the one thread the
// host runs the module on. A disabled window receives no input messages
// (command, right button, list notifications) until it is enabled again.
//
// Texts: every text that crosses the layer, in either direction, is in the
// layer's code page (SetCodePage) — window, control and dialog item texts,
// captions, list and combo lines, menu items, message boxes, tool tips,
// file and folder dialog titles, TextOut on the screen and on the printer.
// Windows-1252, the default, is the system's 8-bit set: each byte is one
// character, and a character typed that the set has no place for comes back
// as '?'. In Utf8 every script crosses whole; bytes that are not valid UTF-8
// show as U+FFFD. Paths (the file and folder dialogs' names in and out) are
// neither: they cross as the file system's bytes in both code pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/resources.h"

namespace zeb::ui {

using Window = std::uint32_t;   // a window, control or dialog
using Menu = std::uint32_t;     // a popup menu
using Context = std::uint32_t;  // a device context: screen, memory or printer
using Object = std::uint32_t;   // a brush, pen, region, bitmap or font

inline constexpr int kDefaultPlace = INT32_MIN;  // "let the system place it"

struct Point {
  int x = 0;
  int y = 0;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// ---------------------------------------------------------------------------
// The code page of the layer's texts

enum class CodePage : std::uint8_t { Windows1252, Utf8 };

// One setting for the whole layer and whichever backend is installed, kept
// across backends; the terminal module sets Utf8 when it starts.
void SetCodePage(CodePage page);
CodePage GetCodePage();

// Sets the code page for a scope and puts back the one before.
class ScopedCodePage {
 public:
  explicit ScopedCodePage(CodePage page) : previous_(GetCodePage()) { SetCodePage(page); }
  ~ScopedCodePage() { SetCodePage(previous_); }
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;

 private:
  CodePage previous_;
};

// ---------------------------------------------------------------------------
// Messages

enum class MessageKind : std::uint8_t {
  Create,           // the window exists; its procedure builds its controls
  Command,          // id: command or control id; notification: see below
  Size,             // width, height: the new client size
  Paint,            // the client area needs painting: BeginPaint ... EndPaint
  DrawItem,         // an owner-drawn control asks its parent to draw it
  RightButtonDown,  // point: in client coordinates
  SetFocus,         // the window received the keyboard focus
  Close,            // a close request (close box, SendClose)
  InitDialog,       // a dialog's controls exist; param: as given to DialogBox
};

// Notifications carried by Command messages from controls.
enum Notification : int {
  kNotifyNone = 0,           // buttons, menu items, accelerators
  kListSelectionChange = 1,  // a list's selection changed by the user
  kListDoubleClick = 2,      // a list line was double-clicked
  kEditChange = 3,           // an edit field's text changed by the user
  kListKey = 4,              // a key in a list with kStyleWantKeys; param: the key
};

enum class DrawAction : std::uint8_t { DrawEntire, Select, Focus };

// ComboBox: a one-line edit field with a drop-down list of choices; its
// text is the edit field's, and choosing an entry puts that entry there.
enum class ControlKind : std::uint8_t { Button, ListBox, Edit, Static, ComboBox };

// Keys, by the desktop platform's virtual-key codes; letters and digits are
// their upper-case ASCII codes.
enum Key : int {
  kKeyEnter = 0x0D,
  kKeyPageUp = 0x21,
  kKeyPageDown = 0x22,
  kKeyUp = 0x26,
  kKeyDown = 0x28,
  kKeyDelete = 0x2E,
};
enum KeyModifier : std::uint8_t { kModifierNone = 0, kModifierCtrl = 1, kModifierShift = 2,
                                  kModifierAlt = 4 };

// A keyboard shortcut of a window: the key with exactly these modifiers
// sends the window Command(id), as its button or menu item would.
struct Accelerator {
  int key = 0;
  std::uint8_t modifiers = kModifierNone;
  int id = 0;
};
// How a menu shows the shortcut: "Ctrl+R", "Del", "Ctrl+PgUp".
std::string AcceleratorText(const Accelerator& accelerator);

struct DrawItemRequest {
  ControlKind controlKind = ControlKind::Button;
  int controlId = 0;
  DrawAction action = DrawAction::DrawEntire;
  bool selected = false;  // the button is pressed
  bool focused = false;
  Context context = 0;  // draw here; valid for the length of the message
  Rect rect;            // the item's rectangle in the context
};

struct Message {
  MessageKind kind = MessageKind::Create;
  int id = 0;
  int notification = kNotifyNone;
  int width = 0;
  int height = 0;
  Point point;
  DrawItemRequest draw;
  std::intptr_t param = 0;
};

// A window procedure; its result goes back to whoever sent the message.
using WindowProc = std::intptr_t (*)(Window window, const Message* message);
// A dialog procedure: nonzero when it handled the message.
using DialogProc = std::intptr_t (*)(Window dialog, const Message* message);

// What an MDI child does with a message its procedure leaves to the system
// (sizing, activation, the close box's default).
std::intptr_t DefaultChildProc(Window window, const Message* message);

// ---------------------------------------------------------------------------
// Window classes and the MDI client

enum class Background : std::uint8_t { White, LightGray };

struct WindowClass {
  const char* name = "";
  WindowProc proc = nullptr;
  const Resources* resources = nullptr;  // where the icon comes from
  int icon = 0;
  Background background = Background::White;
};

bool RegisterWindowClass(const WindowClass& windowClass);
bool UnregisterWindowClass(const char* name);

// The creation record of an MDI child: its class, title, and place (each
// kDefaultPlace for the system's default placement), style and parameter.
struct MdiCreateRecord {
  const char* className = "";
  const char* title = "";
  const Resources* resources = nullptr;
  int x = kDefaultPlace;
  int y = kDefaultPlace;
  int width = kDefaultPlace;
  int height = kDefaultPlace;
  std::uint32_t style = 0;
  std::intptr_t param = 0;
};

// Creates the child; its procedure gets Create (param = the record's param)
// and then Size before this returns.
Window MdiCreate(Window client, const MdiCreateRecord& record);
void MdiActivate(Window client, Window child);
void MdiMaximize(Window client, Window child);
void MdiDestroy(Window client, Window child);
// The active child (0 when none); *maximized tells whether it is maximised.
Window MdiGetActive(Window client, bool* maximized);

// ---------------------------------------------------------------------------
// Windows and controls

enum ControlStyle : std::uint32_t {
  kStyleOwnerDraw = 1u << 0,    // button: drawn by the parent (DrawItem)
  kStyleDefault = 1u << 1,      // button: the default push button
  kStyleSorted = 1u << 2,       // list: lines kept in alphabetical order
  kStyleNotify = 1u << 3,       // list: selection changes and double clicks reported
  kStyleBorder = 1u << 4,
  kStyleVScroll = 1u << 5,
  kStyleHScroll = 1u << 6,
  kStyleMultiLine = 1u << 7,    // edit
  kStyleReadOnly = 1u << 8,     // edit
  kStyleAutoHScroll = 1u << 9,  // edit: scrolls sideways (else takes no more than it shows)
  kStyleAutoVScroll = 1u << 10, // edit: scrolls down as the caller types
  kStyleWantKeys = 1u << 11,    // list: takes keyboard input
  kStyleAlignLeft = 1u << 12,   // static
  kStyleAlignCentre = 1u << 13, // static
  kStyleAlignRight = 1u << 14,  // static
};

struct ControlSpec {
  ControlKind kind = ControlKind::Static;
  int id = 0;
  const char* text = "";
  std::uint32_t style = 0;
  int x = 0, y = 0, width = 0, height = 0;  // pixels, in the parent's client area
};

Window CreateControl(Window parent, const ControlSpec& spec);
Window GetControl(Window parent, int id);  // also a dialog's item
Window GetParent(Window window);
bool IsWindow(Window window);

void SetText(Window window, std::string_view text);  // caption or control text
// Up to the first NUL it holds: a window's text is a C string on the platform.
std::string GetText(Window window);
std::size_t GetTextLength(Window window);

void MoveWindow(Window window, int x, int y, int width, int height, bool repaint);
Rect GetClientRect(Window window);
Point ClientToScreen(Window window, Point point);
void Invalidate(Window window);

void SetFocus(Window window);
Window GetFocus();
void EnableWindow(Window window, bool enabled);
bool IsWindowEnabled(Window window);

// Sends a close request: the window's procedure receives Close.
void SendClose(Window window);
// Sends a command to the window's procedure, as a button or menu would.
std::intptr_t SendCommand(Window window, int id, int notification = kNotifyNone);
// Destroys a window that is not an MDI child (a modeless dialog).
void DestroyWindow(Window window);

// Fonts: the system's fixed-pitch ANSI font.
Object StockFixedFont();
void SetFont(Window control, Object font, bool redraw);

// List boxes. Indexes count from 0; -1 means none.
void ListReset(Window list);
int ListAdd(Window list, std::string_view text);  // its index (sorted lists place it)
int ListInsert(Window list, int index, std::string_view text);  // -1 appends
void ListDelete(Window list, int index);
int ListCount(Window list);
std::string ListGetText(Window list, int index);
void ListSetSelection(Window list, int index);  // reports no notification
int ListGetSelection(Window list);
void ListSetItemData(Window list, int index, std::int32_t data);
std::int32_t ListGetItemData(Window list, int index);
// Drawing switched off while many lines are added; on again repaints.
void SetRedraw(Window window, bool redraw);

// Combo boxes: the choices of the drop-down list, in the order added.
int ComboAdd(Window combo, std::string_view text);  // its index
int ComboCount(Window combo);
std::string ComboGetText(Window combo, int index);

// The help text a control shows while the pointer rests on it.
void SetToolTip(Window control, std::string_view text);
// The window's keyboard shortcuts (replacing any it had): while the window
// or one of its controls has the focus, each one sends it its Command.
void SetAccelerators(Window window, const Accelerator* accelerators, std::size_t count);

// Multi-line edit fields, line by line as the field holds them.
int EditLineCount(Window edit);
std::string EditGetLine(Window edit, int line);

// ---------------------------------------------------------------------------
// Menus

Menu CreatePopupMenu();
// A tab in the text parts the item's label from the shortcut shown beside
// it ("&Reply to current mail\tCtrl+R").
void AppendMenuItem(Menu menu, int id, const char* text);
void DestroyMenu(Menu menu);
// Shows the menu left-aligned at a screen point, tracking the left button;
// the item chosen reaches the owner as a Command before this returns.
void TrackPopupMenu(Menu menu, Window owner, Point screen);

// ---------------------------------------------------------------------------
// Dialogs and message boxes

// A modal dialog from a template; returns what EndDialog was given. Its
// items are controls of the dialog (GetControl), a LISTBOX item a list that
// the List* calls fill and, with NOTIFY, reports to the dialog procedure
// (Command(id, kListSelectionChange / kListDoubleClick)). It opens with the
// focus on its first TABSTOP item, else its first edit field or list; the
// procedure may move it in InitDialog.
std::intptr_t DialogBox(const Resources& resources, int templateId, Window owner,
                        DialogProc proc, std::intptr_t param = 0);
// A modeless dialog; lives until DestroyWindow.
Window CreateDialog(const Resources& resources, int templateId, Window owner, DialogProc proc);
void EndDialog(Window dialog, std::intptr_t result);

// Ok: a notice with an OK button. YesNo: a question with Yes and No, No
// the default button (the answer that changes nothing) and the answer of
// Escape and the close box.
enum class MessageBoxStyle : std::uint8_t { Ok, YesNo };
inline constexpr int kMessageBoxOk = 1;
inline constexpr int kMessageBoxYes = 6;
inline constexpr int kMessageBoxNo = 7;
// Shows the message box owned by the window; returns the button pressed
// (kMessageBoxOk, kMessageBoxYes or kMessageBoxNo).
int MessageBox(Window owner, const char* text, const char* caption, MessageBoxStyle style);

enum FileDialogFlag : std::uint32_t {
  kFileOverwritePrompt = 1u << 0,
  kFileHideReadOnly = 1u << 1,
  kFileNoChangeDir = 1u << 2,
  kFileMustExist = 1u << 3,
};

// The settings of the open and save dialogs: the title, the filter as
// (description, pattern) pairs, the file name in and out.
struct FileDialog {
  Window owner = 0;
  const char* title = "";
  const char* filterName = "All Files(*.*)";
  const char* filterPattern = "*.*";
  int filterIndex = 1;
  char file[256] = {};  // the proposed name in, the chosen path out
  std::uint32_t flags = 0;
};

bool GetOpenFileName(FileDialog& dialog);  // false: cancelled
bool GetSaveFileName(FileDialog& dialog);

// The folder chooser's settings: the folder shown first in (when it
// exists), the chosen folder out, as a path without a trailing separator
// ("/" stays "/"). A chosen path that does not fit leaves `folder` alone and
// counts as cancelled.
struct FolderDialog {
  Window owner = 0;
  const char* title = "";
  char folder[4096] = {};
};

bool BrowseForFolder(FolderDialog& dialog);  // false: cancelled

// ---------------------------------------------------------------------------
// Painting

enum class StockObject : std::uint8_t { LightGrayBrush, WhiteBrush, BlackPen };

Context BeginPaint(Window window);
void EndPaint(Window window, Context context);
Object GetStockObject(StockObject which);
// Selects a brush, pen, bitmap (into a memory context) or region; returns
// the object it replaces.
Object SelectObject(Context context, Object object);
void DeleteObject(Object object);
void MoveTo(Context context, int x, int y);
void LineTo(Context context, int x, int y);  // with the selected pen
Object CreateRectRegion(const Rect& rect);
void PaintRegion(Context context, Object region);  // fills with the selected brush
Object LoadBitmap(const Resources& resources, int id);  // 0 when it is not there
Point BitmapSize(Object bitmap);                        // width, height
Context CreateCompatibleContext(Context context);       // a memory context
void DeleteContext(Context context);
// Copies a block from one context to another, unscaled.
void BitBlt(Context target, int x, int y, int width, int height, Context source, int sourceX,
            int sourceY);
void TextOut(Context context, int x, int y, std::string_view text);

// ---------------------------------------------------------------------------
// Printing

struct TextMetrics {
  int height = 0;
  int externalLeading = 0;
  int averageCharWidth = 0;
};

// The print dialog's settings in, the printer context, copies and collation
// out. Prepared afresh for each job.
struct PrintDialog {
  Window owner = 0;
  Context printer = 0;  // out: the printer device context
  int copies = 1;
  bool collate = true;
  bool pageRange = false;
};

bool PrintDialogBox(PrintDialog& dialog);  // false: cancelled
TextMetrics GetTextMetrics(Context context);
int DeviceWidth(Context context);   // printable width in pixels
int DeviceHeight(Context context);  // printable height in pixels
// Called by the printing system while it spools; nonzero to go on.
using AbortProc = int (*)(Context context, int error);
void SetAbortProc(Context context, AbortProc proc);
int StartDoc(Context context, const char* name);  // below 1: refused
int StartPage(Context context);
int EndPage(Context context);  // negative: failed
int EndDoc(Context context);

// The message queue, for a loop that keeps the program responsive while a
// long job runs (the printing abort procedure).
struct QueuedMessage {
  Window window = 0;
  Message message;
};
bool PeekMessage(QueuedMessage* queued);  // takes one waiting message
bool IsDialogMessage(Window dialog, const QueuedMessage& queued);  // handles it if it is the dialog's
void DispatchMessage(const QueuedMessage& queued);

}  // namespace zeb::ui
