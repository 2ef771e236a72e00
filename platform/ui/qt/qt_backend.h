// The window layer's backend on Qt 6 Widgets and PrintSupport. Internal to
// platform/ui/qt: the host creates it through QtUi (qt_ui.h), and the module
// reaches it only through ui.h.
//
// Every handle — window, control, dialog, menu, context, object — is a
// nonzero number from one counter per process, never reused. The registry
// maps each to its Qt object; a destroyed window's handle is forgotten at
// once (IsWindow false, calls on it do nothing) even though Qt deletes the
// widgets later, from the event loop, so that a procedure may destroy the
// window whose event it is handling.
//
// Qt events become messages for the window procedures: the MDI child's
// widget sends Size, Paint, RightButtonDown and the sub-window's close
// request; a right press anywhere inside the child is its RightButtonDown
// too, and no control there shows a context menu of Qt's own; sub-window
// activation sends SetFocus; owner-drawn buttons send DrawItem to their
// parent, a whole face on every paint; control signals send Command.
// Changes made by code (SetText, ListSetSelection, ...) send no
// notification. Input is delivered only to enabled windows. Texts cross the boundary in the
// layer's code page (ToQt, FromQt); file paths as the system's file name
// encoding (QFile::encodeName, decodeName) in either code page.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/ui.h"

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace zeb::ui::qt {

class ModuleRightButton;
class TemplateDialog;

// The next handle of the process: windows, menus, contexts and objects alike.
std::uint32_t NextHandle();

// A palette picture as an image (each byte an index into its 16 colours).
QImage ImageOf(const Picture& picture);

// Whether 'i', 'W', 'm', '.' and '0' all advance by one width in the font.
bool HasEqualAdvances(const QFont& font);
// The font StockFixedFont stands for: one with equal advances, whichever
// monospace font the machine prefers (qt_paint.cpp says how it is chosen).
QFont FixedPitchFont();

// The module's texts in the layer's code page (ui.h). Windows-1252
// (platform/text/windows1252.h): each byte becomes its character and comes
// back as it was; a character typed or pasted that the set has no place for
// comes back as '?'. UTF-8: every character both ways; bytes that are not
// valid UTF-8 become U+FFFD.
inline constexpr char kNoWindowsCharacter = '?';
QString ToQt(std::string_view text);
std::string FromQt(const QString& text);

enum class WindowType : std::uint8_t { MdiClient, MdiChild, Control, Dialog };

struct WindowEntry {
  WindowType type = WindowType::Control;
  QPointer<QWidget> widget;         // the client: area, child widget, control or dialog
  QPointer<QMdiSubWindow> frame;    // MDI children: the sub-window around the widget
  Window parent = 0;                // the client of a child, owner of a dialog, parent of a control
  WindowProc proc = nullptr;        // MDI children
  DialogProc dialogProc = nullptr;  // dialogs
  ControlKind controlKind = ControlKind::Static;
  int id = 0;                // controls
  std::uint32_t style = 0;   // controls
  int defaultButton = 1;     // dialogs: the id Enter presses
  bool modal = false;        // dialogs
  bool ended = false;        // dialogs: EndDialog was called
  std::intptr_t result = 0;  // dialogs: what EndDialog was given
};

enum class ObjectType : std::uint8_t { Brush, Pen, Region, Bitmap, Font };

struct ObjectData {
  ObjectType type = ObjectType::Brush;
  bool stock = false;  // DeleteObject leaves it alone
  QColor color;        // brushes and pens
  QRect rect;          // regions
  QImage image;        // bitmaps
  QFont font;          // fonts
};

enum class ContextType : std::uint8_t { Paint, DrawItem, Memory, Printer };

struct ContextData {
  ContextType type = ContextType::Paint;
  Window window = 0;             // Paint: the window painted
  QPainter* borrowed = nullptr;  // Paint, DrawItem: the event's painter
  Object brush = 0;
  Object pen = 0;
  Object region = 0;
  Object font = 0;                    // the system font at first
  Object bitmap = 0;                  // Memory
  std::shared_ptr<ObjectData> image;  // Memory: the selected bitmap, kept alive
  QPoint position;                    // MoveTo
  // Printer: the printer, then the painter on it or on the memory bitmap.
  std::unique_ptr<QPrinter> printer;
  AbortProc abortProc = nullptr;
  bool docOpen = false;
  bool pageOpen = false;
  int pagesEnded = 0;
  std::unique_ptr<QPainter> owned;  // Memory, Printer (destroyed first)
};

class QtBackend final : public Backend {
 public:
  explicit QtBackend(QMdiArea* area);
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  Window mdiClient() const { return client_; }
  QMdiArea* area() const { return area_; }
  // Prints into this PDF file without showing the print dialog (empty: ask).
  void SetPrintToPdf(const QString& path) { printToPdf_ = path; }

  QWidget* WidgetOf(Window window) const;
  QMdiSubWindow* FrameOf(Window window) const;
  Window WindowOf(const QWidget* widget) const;  // the nearest registered window
  // The MDI child whose client area is the widget or holds it, else 0.
  Window ChildHolding(const QWidget* widget) const;

  // --- From the Qt side (widgets and signals) -------------------------------
  std::intptr_t Send(Window window, const Message& message);  // to its procedure
  void SendInput(Window window, const Message& message);      // when enabled
  bool TakesInput(Window window) const;
  void PaintChild(Window window, QPainter* painter);
  void DrawButton(Window button, QPainter* painter, DrawAction action, bool selected, bool focused);
  void ButtonClicked(Window button);
  void ListClicked(Window list);
  void ListSelectionChanged(Window list);
  void ListDoubleClicked(Window list);
  void EditChanged(Window edit);
  // A key in a list; true when the list takes it (kStyleWantKeys and a key
  // the module hears of), which then reports Command(id, kListKey).
  bool ListKey(Window list, int key);
  void CloseRequested(Window window);
  void DialogKey(Window dialog, bool escape);
  void SubWindowActivated(QMdiSubWindow* frame);

  // --- Backend ----------------------------------------------------------------
  std::intptr_t DefaultChildProc(Window window, const Message* message) override;
  bool RegisterWindowClass(const WindowClass& windowClass) override;
  bool UnregisterWindowClass(const char* name) override;
  Window MdiCreate(Window client, const MdiCreateRecord& record) override;
  void MdiActivate(Window client, Window child) override;
  void MdiMaximize(Window client, Window child) override;
  void MdiDestroy(Window client, Window child) override;
  Window MdiGetActive(Window client, bool* maximized) override;

  Window CreateControl(Window parent, const ControlSpec& control) override;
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
  struct ClassEntry {
    std::string name;
    WindowProc proc = nullptr;
    QIcon icon;
    QColor background;
  };

  // Windows (qt_windows.cpp)
  WindowEntry* Find(Window window);
  const WindowEntry* Find(Window window) const;
  void Register(Window handle, WindowEntry entry);
  void ForgetTree(QWidget* root);
  void DestroyTree(Window window);
  // Makes the frame the active child; its procedure gets SetFocus when it was not
  // active (always when notify is set).
  void ActivateFrame(QMdiSubWindow* frame, bool notify);
  QMdiSubWindow* PreviousFrame(QMdiSubWindow* frame) const;
  QRect DefaultPlace(const MdiCreateRecord& record);
  const ClassEntry* FindClass(const char* name) const;

  // Controls (qt_controls.cpp)
  QWidget* MakeControl(QWidget* parent, Window handle, const ControlSpec& control);
  QWidget* MakeButton(QWidget* parent, Window handle, const ControlSpec& control);
  QWidget* MakeList(QWidget* parent, Window handle, const ControlSpec& control);
  QWidget* MakeEdit(QWidget* parent, Window handle, const ControlSpec& control);
  QWidget* MakeCombo(QWidget* parent, Window handle, const ControlSpec& control);  // qt_keys.cpp
  WindowEntry* FindControl(Window window, ControlKind kind);

  // Dialogs (qt_dialogs.cpp)
  TemplateDialog* BuildDialog(const DialogTemplate& tmpl, Window owner, DialogProc proc, bool modal,
                              Window* handle);
  bool RunFileDialog(FileDialog& dialog, bool save);
  QWidget* DialogParent(Window owner);

  // Painting (qt_paint.cpp)
  void CreateStockObjects();
  ContextData* FindContext(Context context);
  std::shared_ptr<ObjectData> FindObject(Object object) const;
  Object AddObject(ObjectData data);
  Context AddContext(std::unique_ptr<ContextData> data);
  void DropContextsOn(QPainter* painter);
  QPainter* PainterOf(ContextData& context);
  QFont FontOf(const ContextData& context);
  QPaintDevice* DeviceOf(ContextData& context);
  ContextData* FindPrinter(Context context);
  void StopJob(ContextData& context);

  QMdiArea* area_;
  QObject anchor_;  // context of every signal connection: they end with the backend
  std::unique_ptr<ModuleRightButton> rightButton_;  // on the application while this lives
  Window client_ = 0;
  QString printToPdf_;
  int codeChange_ = 0;  // nonzero while code (not the user) changes a control

  std::unordered_map<Window, WindowEntry> windows_;
  std::unordered_map<const QObject*, Window> handles_;  // widgets and frames
  std::map<std::string, ClassEntry> classes_;           // by lower-case name
  std::unordered_map<Menu, QPointer<QMenu>> menus_;
  std::unordered_map<Object, std::shared_ptr<ObjectData>> objects_;
  std::unordered_map<Context, std::unique_ptr<ContextData>> contexts_;
  std::unordered_map<Window, QPainter*> painting_;  // children inside their paint event
  std::vector<QPointer<QWidget>> dying_;  // destroyed windows the event loop has yet to delete
  int cascade_ = 0;                       // default places handed out
  int activations_ = 0;                   // SetFocus sent for sub-window activations

  Object lightGrayBrush_ = 0;
  Object whiteBrush_ = 0;
  Object blackPen_ = 0;
  Object fixedFont_ = 0;
  Object systemFont_ = 0;
  Object defaultBitmap_ = 0;
  int jobs_ = 0;             // print jobs started
  int quietActivation_ = 0;  // nonzero: sub-window activations send no SetFocus

  friend class ScopedCodeChange;
};

// Marks the changes code makes to controls, so that they send no
// notification.
class ScopedCodeChange {
 public:
  explicit ScopedCodeChange(QtBackend* backend) : backend_(backend) { ++backend_->codeChange_; }
  ~ScopedCodeChange() { --backend_->codeChange_; }
  ScopedCodeChange(const ScopedCodeChange&) = delete;
  ScopedCodeChange& operator=(const ScopedCodeChange&) = delete;

 private:
  QtBackend* backend_;
};

}  // namespace zeb::ui::qt
