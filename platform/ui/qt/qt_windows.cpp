// The Qt backend's windows: the registry of handles, window classes, the MDI
// client and its children, the calls every kind of window answers, and the
// way Qt's events and signals become messages.
//
// An MDI child is an MdiFrame (QMdiSubWindow) around an MdiChildWidget. It
// gets Create, then Size, then is activated (SetFocus) before MdiCreate
// returns. Default places cascade kCascadeStep pixels per child, at three
// quarters of the MDI client's size. Maximising is the MDI client's state,
// as QMdiArea keeps it. Destroying a window forgets its handle and those of
// everything inside it at once; Qt deletes the widgets from the event loop.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "platform/text/windows1252.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_widgets.h"

namespace zeb::ui::qt {
namespace {

constexpr int kCascadeStep = 20;
constexpr int kCascadePlaces = 8;  // 0, 20, ... 140, then 0 again
// Used when three quarters of the MDI client is under half of this in either direction, that is
// below 280 wide or 190 high.
constexpr QSize kFallbackSize(560, 380);
const QColor kLightGray(192, 192, 192);

// Makes class names match in any case. A null name becomes the empty string, which
// RegisterWindowClass refuses, so looking it up finds nothing. The cast to unsigned char is needed
// because tolower is undefined for negative values.
std::string LowerCase(const char* name) {
  std::string lower = name != nullptr ? name : "";
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

// The first handle is 1, which leaves 0 free to mean no window. Numbers only go up, so a handle
// kept after its window is gone fails in Find instead of reaching a newer window, and a lower
// handle means an earlier one (GetControl relies on that).
std::uint32_t NextHandle() {
  static std::uint32_t next = 0;
  return ++next;
}

// Windows-1252 is Latin-1 but for 0x80 to 0x9F: the text is taken as
// Latin-1 (fast, for lists of thousands of lines) and those bytes mended.
QString ToQt(std::string_view text) {
  if (GetCodePage() == CodePage::Utf8) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  // Latin-1 gives exactly one QChar per byte, so the pointer below can walk the result in step
  // with the bytes. Byte 0x80, for example, first becomes U+0080 and is then replaced by the euro
  // sign.
  QString out = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  const auto windowsOnly = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte < 0xA0;
  };
  if (std::none_of(text.begin(), text.end(), windowsOnly)) return out;
  QChar* to = out.data();
  for (const char c : text) {
    if (windowsOnly(c)) {
      *to = QChar(static_cast<char16_t>(Windows1252Char(static_cast<unsigned char>(c))));
    }
    ++to;
  }
  return out;
}

std::string FromQt(const QString& text) {
  if (GetCodePage() == CodePage::Utf8) return text.toStdString();  // UTF-8
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  // Going through UCS-4 joins surrogate pairs, so a character outside the 16-bit range yields one
  // replacement character, not two.
  for (const char32_t code : text.toUcs4()) {
    const std::optional<unsigned char> byte = Windows1252Byte(code);
    out += byte ? static_cast<char>(*byte) : kNoWindowsCharacter;
  }
  return out;
}

// --- Construction -------------------------------------------------------------------

QtBackend::QtBackend(QMdiArea* area) : area_(area) {
  client_ = NextHandle();
  Register(client_, {.type = WindowType::MdiClient, .widget = area});
  // Using anchor_ as the context ties the connection's life to it, so no signal calls into the
  // backend once anchor_ is gone.
  QObject::connect(area, &QMdiArea::subWindowActivated, &anchor_,
                   [this](QMdiSubWindow* frame) { SubWindowActivated(frame); });
  rightButton_ = std::make_unique<ModuleRightButton>(this);
  // Installed on the application object, which must therefore exist before the backend does.
  QCoreApplication::instance()->installEventFilter(rightButton_.get());
  CreateStockObjects();
  const QByteArray pdf = qgetenv("ZEB_PRINT_TO_PDF");
  if (!pdf.isEmpty()) printToPdf_ = QString::fromLocal8Bit(pdf);
}

QtBackend::~QtBackend() {
  // Deleting the filter takes it off the application, so the events raised by the deletions below
  // no longer pass through it.
  rightButton_.reset();
  contexts_.clear();
  for (auto& [handle, menu] : menus_) delete menu.data();
  menus_.clear();
  // Only frames and dialogs are deleted by hand: controls go with their parents, and the MDI area
  // belongs to the program. QPointers are needed because deleting one window may also delete a
  // dialog it owns, whose entry then reads null.
  std::vector<QPointer<QWidget>> tops;
  for (auto& [handle, entry] : windows_) {
    if (entry.type == WindowType::MdiChild) tops.emplace_back(entry.frame.data());
    if (entry.type == WindowType::Dialog) tops.emplace_back(entry.widget);
  }
  // The registry is emptied before any widget is deleted, so whatever events the deletions raise
  // find no handle and call no procedure.
  windows_.clear();
  handles_.clear();
  // Their widgets know this backend: none may outlive it.
  for (QPointer<QWidget>& top : tops) delete top.data();
  // These were destroyed earlier, but the event loop has not got round to deleting them.
  for (QPointer<QWidget>& top : dying_) delete top.data();
}

// --- The registry -----------------------------------------------------------------

void QtBackend::Register(Window handle, WindowEntry entry) {
  // Runs when Qt deletes a widget without DestroyTree, for example along with its parent. By then
  // the object is no more than a QObject, so it serves only as a key. For an MDI child it runs for
  // both client and frame; the second run finds nothing left to erase.
  const auto forget = [this, handle](QObject* object) {
    handles_.erase(object);
    windows_.erase(handle);
  };
  handles_[entry.widget.data()] = handle;
  QObject::connect(entry.widget.data(), &QObject::destroyed, &anchor_, forget);
  // An MDI child has two keys for one handle, so a lookup works from its client as well as from
  // its frame.
  if (entry.frame != nullptr) {
    handles_[entry.frame.data()] = handle;
    QObject::connect(entry.frame.data(), &QObject::destroyed, &anchor_, forget);
  }
  windows_[handle] = std::move(entry);
}

// An entry whose widget Qt has already deleted counts as gone. The pointer returned is good only
// until the window is forgotten, so callers must look it up again after anything that can run a
// procedure.
WindowEntry* QtBackend::Find(Window window) {
  const auto it = windows_.find(window);
  if (it == windows_.end() || it->second.widget == nullptr) return nullptr;
  return &it->second;
}

const WindowEntry* QtBackend::Find(Window window) const {
  const auto it = windows_.find(window);
  if (it == windows_.end() || it->second.widget == nullptr) return nullptr;
  return &it->second;
}

QWidget* QtBackend::WidgetOf(Window window) const {
  const WindowEntry* entry = Find(window);
  return entry != nullptr ? entry->widget.data() : nullptr;
}

QMdiSubWindow* QtBackend::FrameOf(Window window) const {
  const WindowEntry* entry = Find(window);
  return entry != nullptr ? entry->frame.data() : nullptr;
}

// Unlike ChildHolding, the walk goes on past top-level windows, so an unregistered popup yields
// the window that owns it.
Window QtBackend::WindowOf(const QWidget* widget) const {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const auto it = handles_.find(w);
    if (it != handles_.end()) return it->second;
  }
  return 0;
}

Window QtBackend::ChildHolding(const QWidget* widget) const {
  // Stopping at a top-level widget keeps out dialogs owned by an MDI child. Registered controls on
  // the way are passed over, and since the match must be the client widget and not the frame, a
  // title bar yields 0.
  for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    const auto it = handles_.find(w);
    if (it == handles_.end()) continue;
    const WindowEntry* entry = Find(it->second);
    if (entry != nullptr && entry->type == WindowType::MdiChild && entry->widget == w) {
      return it->second;
    }
  }
  return 0;
}

// Finds every window whose parent chain leads to root, including dialogs owned from inside it,
// since parentWidget also crosses top-level windows. Handles are collected first and erased
// afterwards, because erasing would upset the loop over the map.
void QtBackend::ForgetTree(QWidget* root) {
  std::vector<Window> doomed;
  for (const auto& [handle, entry] : windows_) {
    const QWidget* top = entry.frame != nullptr ? entry.frame.data() : entry.widget.data();
    for (const QWidget* w = top; w != nullptr; w = w->parentWidget()) {
      if (w == root) {
        doomed.push_back(handle);
        break;
      }
    }
  }
  for (const Window handle : doomed) {
    WindowEntry& entry = windows_[handle];
    handles_.erase(entry.widget.data());
    if (entry.frame != nullptr) handles_.erase(entry.frame.data());
    windows_.erase(handle);
  }
}

// The order matters. The handles are forgotten first, so events that hiding raises reach no
// procedure. Deletion is left to the event loop because the call may come from inside one of the
// widget's own event handlers. The MDI client is refused, as it is the program's.
void QtBackend::DestroyTree(Window window) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr || entry->type == WindowType::MdiClient) return;
  QWidget* top = entry->frame != nullptr ? entry->frame.data() : entry->widget.data();
  ForgetTree(top);
  top->hide();
  top->deleteLater();
  // Drops the entries Qt has deleted meanwhile, so the list does not grow with each window. What
  // remains is what the destructor must delete itself.
  std::erase_if(dying_, [](const QPointer<QWidget>& widget) { return widget == nullptr; });
  dying_.emplace_back(top);
}

// --- Messages -----------------------------------------------------------------------

std::intptr_t QtBackend::Send(Window window, const Message& message) {
  // Nothing of the entry may be used after the call, since a procedure may destroy its own window.
  // Controls, the MDI client and unknown handles have no procedure and answer 0.
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return 0;
  if (entry->type == WindowType::MdiChild && entry->proc != nullptr) {
    const WindowProc proc = entry->proc;
    return proc(window, &message);
  }
  if (entry->type == WindowType::Dialog && entry->dialogProc != nullptr) {
    const DialogProc proc = entry->dialogProc;
    return proc(window, &message);
  }
  return 0;
}

bool QtBackend::TakesInput(Window window) const {
  const WindowEntry* entry = Find(window);
  // isEnabled also counts disabled parents, so disabling a frame stops input to its client.
  return entry != nullptr && entry->widget->isEnabled();
}

// For what a person does with mouse or close box: a disabled window hears nothing of it. Calls
// made by code use Send and get through regardless.
void QtBackend::SendInput(Window window, const Message& message) {
  if (TakesInput(window)) Send(window, message);
}

void QtBackend::CloseRequested(Window window) {
  SendInput(window, {.kind = MessageKind::Close});
}

void QtBackend::SubWindowActivated(QMdiSubWindow* frame) {
  // Qt reports null when no sub-window is active any more. The counter is raised while MdiDestroy
  // takes a window away, when Qt may pick a successor by itself.
  if (frame == nullptr || quietActivation_ > 0) return;
  const auto it = handles_.find(frame);
  if (it == handles_.end()) return;
  // Counted before the message goes out, so ActivateFrame can tell that SetFocus has already been
  // sent.
  ++activations_;
  Send(it->second, {.kind = MessageKind::SetFocus});
}

// Close is the one message with a default effect: it destroys the window. A procedure that wants
// to stay open must answer Close without coming here.
std::intptr_t QtBackend::DefaultChildProc(Window window, const Message* message) {
  if (message != nullptr && message->kind == MessageKind::Close) MdiDestroy(client_, window);
  return 0;
}

// --- Window classes -----------------------------------------------------------------

bool QtBackend::RegisterWindowClass(const WindowClass& windowClass) {
  const std::string key = LowerCase(windowClass.name);
  // A name that differs from a registered one only in case counts as taken; the first registration
  // stays as it is.
  if (key.empty() || windowClass.proc == nullptr || classes_.contains(key)) return false;
  ClassEntry entry{.name = windowClass.name, .proc = windowClass.proc};
  entry.background = windowClass.background == Background::LightGray ? kLightGray : Qt::white;
  if (windowClass.resources != nullptr && windowClass.icon != 0) {
    const Picture* picture = FindIcon(*windowClass.resources, windowClass.icon);
    // An icon that is not found leaves the entry without one; the class is registered all the
    // same.
    if (picture != nullptr) entry.icon = QIcon(QPixmap::fromImage(ImageOf(*picture)));
  }
  classes_[key] = std::move(entry);
  return true;
}

// Windows already open keep working, as MdiCreate copied the procedure into their entries.
bool QtBackend::UnregisterWindowClass(const char* name) {
  return classes_.erase(LowerCase(name)) > 0;
}

const QtBackend::ClassEntry* QtBackend::FindClass(const char* name) const {
  const auto it = classes_.find(LowerCase(name));
  return it != classes_.end() ? &it->second : nullptr;
}

// --- The MDI client -------------------------------------------------------------------

QRect QtBackend::DefaultPlace(const MdiCreateRecord& record) {
  // An MDI client of 1000 x 800 gives 750 x 600. One 300 wide would give 225, under the limit of
  // 280, so the whole fallback size is taken, height included.
  QSize size = area_->viewport()->size() * 3 / 4;
  if (size.width() < kFallbackSize.width() / 2 || size.height() < kFallbackSize.height() / 2) {
    size = kFallbackSize;
  }
  QPoint at(record.x, record.y);
  // One default coordinate is enough to replace both. Only such windows advance the cascade, so
  // those with a given place leave no gap in it.
  if (record.x == kDefaultPlace || record.y == kDefaultPlace) {
    const int step = kCascadeStep * (cascade_++ % kCascadePlaces);
    at = QPoint(step, step);
  }
  if (record.width != kDefaultPlace) size.setWidth(record.width);
  if (record.height != kDefaultPlace) size.setHeight(record.height);
  return QRect(at, size);
}

Window QtBackend::MdiCreate(Window client, const MdiCreateRecord& record) {
  // The class pointer is used only up to Register, before the first message goes out, as the
  // procedure could unregister the class.
  const ClassEntry* windowClass = FindClass(record.className);
  if (client != client_ || windowClass == nullptr) return 0;
  const Window handle = NextHandle();
  auto* frame = new MdiFrame(this, handle);
  auto* widget = new MdiChildWidget(this, handle, windowClass->background);
  frame->setWidget(widget);
  frame->setWindowTitle(ToQt(record.title != nullptr ? record.title : ""));
  if (!windowClass->icon.isNull()) frame->setWindowIcon(windowClass->icon);
  area_->addSubWindow(frame);
  frame->setGeometry(DefaultPlace(record));
  // A hidden frame is not laid out until it is shown. Without this the client would still have its
  // old size when Create and Size are sent.
  if (frame->layout() != nullptr) frame->layout()->activate();
  // Registered only now, so events from the setup above reach no procedure, yet before Create, so
  // that the procedure can already use its handle.
  Register(handle, {.type = WindowType::MdiChild,
                    .widget = widget,
                    .frame = frame,
                    .parent = client_,
                    .proc = windowClass->proc});

  // An answer of -1 refuses the window, and the caller gets 0.
  if (Send(handle, {.kind = MessageKind::Create, .param = record.param}) == -1) {
    DestroyTree(handle);
    return 0;
  }
  if (Find(handle) == nullptr) return 0;  // it destroyed itself
  // Qt holds back resize events of hidden widgets, so Size is sent by hand to arrive before the
  // window shows.
  widget->SendSize(false);
  if (Find(handle) == nullptr) return 0;
  frame->show();
  ActivateFrame(frame, false);
  // Showing and activating run the procedure again, which may have destroyed the window.
  return Find(handle) != nullptr ? handle : 0;
}

// Activates the frame and sees to it that its procedure gets SetFocus once. If activations_ moved,
// SubWindowActivated has already sent it. If the frame was active before, it is told only when
// notify is set.
void QtBackend::ActivateFrame(QMdiSubWindow* frame, bool notify) {
  if (frame == nullptr) return;
  const int before = activations_;
  const bool wasActive = area_->activeSubWindow() == frame;
  if (!wasActive) area_->setActiveSubWindow(frame);
  if (activations_ != before || (wasActive && !notify)) return;
  // Qt activated it without telling (a hidden MDI client), or it was active
  // already and the caller wants it told.
  const auto it = handles_.find(frame);
  if (it != handles_.end()) Send(it->second, {.kind = MessageKind::SetFocus});
}

QMdiSubWindow* QtBackend::PreviousFrame(QMdiSubWindow* frame) const {
  // The history lists the latest activated window last, so it is read backwards. Frames without a
  // handle are already destroyed and only wait for deletion.
  const QList<QMdiSubWindow*> history = area_->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = history.rbegin(); it != history.rend(); ++it) {
    if (*it != frame && handles_.contains(*it)) return *it;
  }
  return nullptr;
}

void QtBackend::MdiActivate(Window client, Window child) {
  const WindowEntry* entry = Find(child);
  if (client != client_ || entry == nullptr || entry->type != WindowType::MdiChild) return;
  // A child that is active already gets no second SetFocus from this call.
  ActivateFrame(entry->frame, false);
}

void QtBackend::MdiMaximize(Window client, Window child) {
  const WindowEntry* entry = Find(child);
  if (client != client_ || entry == nullptr || entry->type != WindowType::MdiChild) return;
  // Frame and widget are copied out because the calls below run the procedure, which may remove
  // the entry.
  QMdiSubWindow* frame = entry->frame;
  auto* widget = static_cast<MdiChildWidget*>(entry->widget.data());
  const int before = widget->sizesSent();
  frame->showMaximized();
  ActivateFrame(frame, false);
  if (Find(child) == nullptr) return;
  if (frame->layout() != nullptr) frame->layout()->activate();
  // Guarantees at least one Size per call. If maximising sent none, for instance because the
  // window was maximised before, one is forced; if it did, another goes out only when the layout
  // has changed the size since.
  widget->SendSize(widget->sizesSent() == before);
}

void QtBackend::MdiDestroy(Window client, Window child) {
  const WindowEntry* entry = Find(child);
  if (client != client_ || entry == nullptr || entry->type != WindowType::MdiChild) return;
  QMdiSubWindow* frame = entry->frame;
  // Both answers must be taken before the window goes, while Qt still knows it as current and has
  // the history.
  const bool wasCurrent = area_->currentSubWindow() == frame;
  QMdiSubWindow* previous = PreviousFrame(frame);
  // Keeps SubWindowActivated silent while hiding the frame makes Qt choose another window.
  ++quietActivation_;
  DestroyTree(child);
  --quietActivation_;
  // Told explicitly, since Qt may have activated this very window during the quiet stretch, in
  // which case its procedure has heard nothing yet.
  if (wasCurrent && previous != nullptr) ActivateFrame(previous, true);
}

Window QtBackend::MdiGetActive(Window client, bool* maximized) {
  // Set first, so the caller's flag has a value on every early return. The pointer may be null.
  if (maximized != nullptr) *maximized = false;
  if (client != client_) return 0;
  QMdiSubWindow* frame = area_->currentSubWindow();
  const auto it = handles_.find(frame);
  if (frame == nullptr || it == handles_.end()) return 0;
  if (maximized != nullptr) *maximized = frame->isMaximized();
  return it->second;
}

// --- Every window -----------------------------------------------------------------

Window QtBackend::GetControl(Window parent, int id) {
  // Several controls may share an id, as labels with -1 do. The lowest handle wins, which is the
  // one created first, whatever order the map is walked in.
  Window found = 0;
  for (const auto& [handle, entry] : windows_) {
    if (entry.type == WindowType::Control && entry.parent == parent && entry.id == id &&
        entry.widget != nullptr && (found == 0 || handle < found)) {
      found = handle;
    }
  }
  return found;
}

Window QtBackend::GetParent(Window window) {
  const WindowEntry* entry = Find(window);
  return entry != nullptr ? entry->parent : 0;
}

bool QtBackend::IsWindow(Window window) {
  return Find(window) != nullptr;
}

void QtBackend::MoveWindow(Window window, int x, int y, int width, int height, bool repaint) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return;
  // Negative sizes become 0.
  const QRect rect(x, y, std::max(0, width), std::max(0, height));
  switch (entry->type) {
    case WindowType::MdiClient:
      return;
    case WindowType::MdiChild:
      // The rectangle is that of the whole frame with its title bar, as in MdiCreate, while
      // GetClientRect reports the client alone.
      entry->frame->setGeometry(rect);
      break;
    case WindowType::Control:
      entry->widget->setGeometry(rect);
      break;
    case WindowType::Dialog: {
      // Dialogs sit in their owner's client coordinates.
      const QWidget* owner = WidgetOf(entry->parent);
      // With the owner's client area at (300, 200) on the screen, a dialog at (10, 20) goes to
      // (310, 220). Without an owner the coordinates are taken as the screen's.
      const QPoint at = owner != nullptr ? owner->mapToGlobal(rect.topLeft()) : rect.topLeft();
      entry->widget->setGeometry(QRect(at, rect.size()));
      break;
    }
  }
  // Setting the geometry can send Size, and the procedure may destroy the window there, so the
  // entry is touched only if the handle is still known.
  if (repaint && Find(window) != nullptr) entry->widget->update();
}

Rect QtBackend::GetClientRect(Window window) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return {};
  QSize size = entry->widget->size();
  // In a scrolling widget the client area is the viewport, which leaves out scroll bars and
  // border. ClientToScreen uses the same origin, so the two agree.
  if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(entry->widget.data())) {
    size = scroll->viewport()->size();
  }
  return {0, 0, size.width(), size.height()};
}

Point QtBackend::ClientToScreen(Window window, Point point) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return point;
  QWidget* client = entry->widget;
  if (auto* scroll = qobject_cast<QAbstractScrollArea*>(client)) client = scroll->viewport();
  const QPoint global = client->mapToGlobal(QPoint(point.x, point.y));
  return {global.x(), global.y()};
}

void QtBackend::Invalidate(Window window) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return;
  entry->widget->update();
  // The viewport is a widget of its own and holds the contents; updating the outer widget would
  // not repaint them.
  if (auto* scroll = qobject_cast<QAbstractScrollArea*>(entry->widget.data())) {
    scroll->viewport()->update();
  }
}

void QtBackend::SetFocus(Window window) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return;
  switch (entry->type) {
    case WindowType::MdiClient:
      return;
    case WindowType::MdiChild:
      // Either branch ends with the procedure being told: ActivateFrame sends SetFocus when the
      // frame has to come up, and the other branch sends it directly, even if the client had the
      // focus already.
      if (area_->activeSubWindow() != entry->frame) {
        ActivateFrame(entry->frame, true);
      } else {
        entry->widget->setFocus(Qt::OtherFocusReason);
        Send(window, {.kind = MessageKind::SetFocus});
      }
      return;
    case WindowType::Dialog:
      entry->widget->activateWindow();
      entry->widget->setFocus(Qt::OtherFocusReason);
      Send(window, {.kind = MessageKind::SetFocus});
      return;
    case WindowType::Control:
      entry->widget->setFocus(Qt::OtherFocusReason);
      return;
  }
}

Window QtBackend::GetFocus() {
  QWidget* focus = QApplication::focusWidget();
  // focusWidget is null while the application is not the active one. The main window still
  // remembers which of its widgets has the focus, and that one is used.
  if (focus == nullptr && area_->window() != nullptr) focus = area_->window()->focusWidget();
  return focus != nullptr ? WindowOf(focus) : 0;
}

void QtBackend::EnableWindow(Window window, bool enabled) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr || entry->type == WindowType::MdiClient) return;
  // For an MDI child the frame is disabled, which takes the title bar and close box along with the
  // client.
  QWidget* target = entry->frame != nullptr ? entry->frame.data() : entry->widget.data();
  target->setEnabled(enabled);
}

bool QtBackend::IsWindowEnabled(Window window) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  const QWidget* target = entry->frame != nullptr ? entry->frame.data() : entry->widget.data();
  // Tests whether this window itself was disabled. isEnabled would also be false under a disabled
  // parent, which is what TakesInput asks instead.
  return !target->testAttribute(Qt::WA_ForceDisabled);
}

void QtBackend::SendClose(Window window) {
  Send(window, {.kind = MessageKind::Close});
}

std::intptr_t QtBackend::SendCommand(Window window, int id, int notification) {
  return Send(window, {.kind = MessageKind::Command, .id = id, .notification = notification});
}

void QtBackend::DestroyWindow(Window window) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return;
  // An MDI child takes the longer way so that the window used before it is activated; DestroyTree
  // alone would not do that.
  if (entry->type == WindowType::MdiChild) {
    MdiDestroy(client_, window);
    return;
  }
  DestroyTree(window);
}

void QtBackend::SetText(Window window, std::string_view text) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return;
  const QString qtext = ToQt(text);
  switch (entry->type) {
    case WindowType::MdiClient:
      return;
    case WindowType::MdiChild:
      entry->frame->setWindowTitle(qtext);
      return;
    case WindowType::Dialog:
      entry->widget->setWindowTitle(qtext);
      return;
    case WindowType::Control:
      break;
  }
  // Lives to the end of the function, over all the setters below, because they emit Qt's change
  // signals before they return.
  ScopedCodeChange code(this);
  QWidget* widget = entry->widget;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(qtext);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(qtext);
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setText(qtext);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->setEditText(qtext);
  } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    QString lines = qtext;
    // Pairs must go first. With the order reversed, "a\r\nb" would become "a\n\nb" and gain an
    // empty line.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    edit->setPlainText(lines);
  }
}

std::string QtBackend::GetText(Window window) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return {};
  switch (entry->type) {
    case WindowType::MdiClient:
      return {};
    case WindowType::MdiChild:
      return FromQt(entry->frame->windowTitle());
    case WindowType::Dialog:
      return FromQt(entry->widget->windowTitle());
    case WindowType::Control:
      break;
  }
  const QWidget* widget = entry->widget;
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return FromQt(button->text());
  }
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return FromQt(label->text());
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return FromQt(line->text());
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
    return FromQt(combo->currentText());
  }
  // Only multi-line fields get here, as a QLineEdit has returned above. Lines are joined with
  // "\r\n" whatever breaks SetText was given, and none follows the last. Controls of other kinds,
  // such as list boxes, give an empty text.
  if (entry->controlKind == ControlKind::Edit) {
    std::string text;
    const int lines = EditLineCount(window);
    for (int i = 0; i < lines; ++i) {
      if (i > 0) text += "\r\n";
      text += EditGetLine(window, i);
    }
    return text;
  }
  return {};
}

void QtBackend::SetRedraw(Window window, bool redraw) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return;
  // While redraw is off Qt paints nothing of the widget, so a long run of changes costs one paint
  // at the end, which Invalidate asks for, viewport included.
  entry->widget->setUpdatesEnabled(redraw);
  if (redraw) Invalidate(window);
}

}  // namespace zeb::ui::qt
