// The headless backend's data: windows, classes, menus, contexts and
// objects keyed by their handles, the scripts waiting to answer dialogs,
// and the records tests read back. Private to platform/ui/headless.
//
// Procedures may create and destroy windows while they handle a message, so
// nothing here keeps a pointer or reference to a window across a message
// sent to a procedure: look the handle up again afterwards.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/headless/canvas.h"
#include "platform/ui/headless/headless_ui.h"

namespace zeb::ui::headless {

// The next handle of the process: windows, menus, contexts and objects
// share one counter, so no handle is ever reused or confused with another.
std::uint32_t NextHandle();

bool SameNoCase(std::string_view a, std::string_view b);

struct WindowData {
  Window handle = 0;
  WindowType type = WindowType::MdiChild;
  Window parent = 0;  // MDI client, dialog owner, control parent
  std::string className;
  std::string text;  // title, caption or control text
  WindowProc proc = nullptr;
  DialogProc dialogProc = nullptr;
  Rect rect;  // the normal place, in the parent's client area (the client's: screen)
  std::uint32_t style = 0;
  Background background = Background::White;
  int icon = 0;
  bool enabled = true;
  bool dirty = true;  // needs painting (drawing, for a button)

  // Controls (and dialog items).
  ControlKind kind = ControlKind::Static;
  int id = 0;
  Object font = 0;
  std::vector<ListLine> lines;  // a list's lines, a combo box's choices
  int selection = -1;
  bool redraw = true;
  std::string toolTip;
  std::vector<Accelerator> accelerators;  // of a child or dialog
  std::vector<Window> controls;  // of a child or dialog, in creation order

  // The MDI client.
  std::vector<Window> children;    // in creation order
  std::vector<Window> activation;  // the active child last
  bool maximized = false;
  int created = 0;  // children created, for default places

  // Dialogs.
  int templateId = 0;
  bool modal = false;
  bool ended = false;
  std::intptr_t result = 0;
  std::size_t record = 0;  // its index in State::dialogs
  Window firstFocus = 0;   // the item a modal dialog gives the focus to (0: itself)

  // What was painted.
  std::vector<PaintOp> lastPaint;
  std::vector<ButtonDraw> draws;
};

struct ClassData {
  std::string name;
  WindowProc proc = nullptr;
  int icon = 0;
  Background background = Background::White;
};

struct MenuData {
  std::vector<std::pair<int, std::string>> items;
};

enum class ContextKind : std::uint8_t { Screen, Item, Memory, Printer };

struct ContextData {
  ContextKind kind = ContextKind::Screen;
  Window window = 0;  // painted (Screen) or drawn (Item)
  Object pen = 0;
  Object brush = 0;
  Object font = 0;
  Object bitmap = 0;  // memory contexts
  Object region = 0;
  Point position;
  std::vector<PaintOp> ops;  // Screen and Item

  // Printer contexts.
  int copies = 1;
  bool collate = true;
  AbortProc abortProc = nullptr;
  int job = -1;  // index of its open job in State::printJobs
  bool inPage = false;
  PrintedPage page;
};

enum class ObjectKind : std::uint8_t { Brush, Pen, Region, Bitmap, Font };

struct ObjectData {
  ObjectKind kind = ObjectKind::Brush;
  bool stock = false;
  std::uint32_t color = 0;  // brush, pen
  Rect rect;                // region
  int bitmapId = 0;         // bitmap
  std::shared_ptr<const Canvas> bitmap;
  FontMetrics font;  // font
};

struct Stock {
  Object lightGrayBrush = 0;
  Object whiteBrush = 0;
  Object blackPen = 0;
  Object systemFont = 0;
  Object dialogFont = 0;
  Object fixedFont = 0;
  Object defaultBitmap = 0;
};

struct State {
  std::map<Window, WindowData> windows;
  std::vector<ClassData> classes;
  std::map<Menu, MenuData> menus;
  std::map<Context, ContextData> contexts;
  std::map<Object, ObjectData> objects;
  Stock stock;
  Window focus = 0;

  std::deque<std::pair<int, DialogScript>> dialogScripts;
  std::deque<std::optional<std::string>> fileAnswers;
  std::deque<int> messageBoxAnswers;  // answers to the next Yes/No questions
  std::deque<std::optional<std::pair<int, bool>>> printAnswers;
  std::deque<int> popupChoices;
  std::deque<QueuedMessage> queue;
  std::function<void(int)> endPageHook;
  PrinterMetrics printerMetrics;
  bool refuseNextDoc = false;

  std::vector<DialogRecord> dialogs;
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<FileDialogRecord> fileDialogs;
  std::vector<PopupRecord> popups;
  std::vector<PrintDialogRecord> printDialogs;
  std::vector<PrintJob> printJobs;
  std::vector<std::string> unexpected;
  std::vector<std::string> transcript;

  State();

  WindowData* Find(Window window);
  const WindowData* Find(Window window) const;
  WindowData* Find(Window window, WindowType type);
  WindowData* FindControl(Window window, ControlKind kind);
  // An edit field or a combo box (whose text is its edit field's).
  WindowData* FindEditable(Window window);
  // A control of the parent by id; a test failure when there is none.
  Window ControlOrFail(Window parent, int id, const char* action);
  ContextData* FindContext(Context context);
  ObjectData* FindObject(Object object);
  const ObjectData* FindObject(Object object) const;

  // The procedure's result, or 0 when the window is gone or has none.
  std::intptr_t Send(Window window, const Message& message);
  std::intptr_t SendCommand(Window window, int id, int notification);
  void SendSize(Window window);
  // Enabled, and so are the child or dialog it belongs to and its client.
  bool TakesInput(Window window) const;
  Window ActiveChild(const WindowData& client) const;
  bool ShownMaximized(const WindowData& window) const;
  Rect ClientRect(const WindowData& window) const;  // (0, 0, width, height)
  Point ScreenOrigin(const WindowData& window) const;

  void Note(std::string line);
  void NoteUnexpected(std::string line);
  std::string Describe(Window window) const;  // for the transcript

  // Paint sent to a child or dialog, then DrawItem(DrawEntire) for each of
  // its owner-drawn buttons; a button alone is drawn.
  void PaintWindow(Window window);
  // One DrawItem to the button's parent, recorded in the button's draws.
  void DrawButton(Window button, DrawAction action, bool selected);
  FontMetrics MetricsOf(Object font) const;

  Object AddObject(ObjectData data);
  Context AddContext(ContextData data);
  // Removes the window, its controls and the dialogs it owns, without
  // activating anything.
  void Destroy(Window window);
};

// A window's record as the driving API shows it.
WindowInfo MakeInfo(const State& state, const WindowData& window);
ControlInfo MakeControlInfo(const State& state, const WindowData& control);

}  // namespace zeb::ui::headless
