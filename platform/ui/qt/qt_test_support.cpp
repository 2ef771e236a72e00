// Toys for the Qt backend's tests; see qt_test_support.h.
#include "platform/ui/qt/qt_test_support.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QScreen>
#include <QWindow>
#include <QtTest/QTest>

#include <sstream>
#include <utility>

namespace zeb::ui::qt::toys {
namespace {

constexpr int kWaitTries = 200;  // timer rounds a modal widget gets to come up

// Copies the bitmap's top-left part, unscaled, by way of a scratch memory context. The caller
// keeps the bitmap; it is deselected before the context goes, so the caller can delete it
// afterwards.
void Blit(Context target, Object bitmap, int x, int y, int width, int height) {
  const Context memory = CreateCompatibleContext(target);
  const Object previous = SelectObject(memory, bitmap);
  BitBlt(target, x, y, width, height, memory, 0, 0);
  SelectObject(memory, previous);
  DeleteContext(memory);
}

// Answers a Paint message; outside one BeginPaint gives 0.
void PaintBand(Window window) {
  const Rect client = GetClientRect(window);
  const Context context = BeginPaint(window);
  const Object oldBrush = SelectObject(context, GetStockObject(StockObject::LightGrayBrush));
  const Object oldPen = SelectObject(context, GetStockObject(StockObject::BlackPen));
  MoveTo(context, 0, kBandHeight);
  // The end point is left out, so in a client area 400 wide the line covers columns 0 to 399.
  LineTo(context, client.width(), kBandHeight);
  // The region stops before row kBandHeight, so filling it leaves the line just drawn untouched.
  const Object band = CreateRectRegion({0, 0, client.width(), kBandHeight});
  PaintRegion(context, band);
  SelectObject(context, oldBrush);
  SelectObject(context, oldPen);
  const Object logo = LoadBitmap(kResources, kLogo);
  const Point size = BitmapSize(logo);
  // Placed from the right edge, so the logo follows the window's width at the next paint.
  Blit(context, logo, client.width() - size.x - kLogoRight, kLogoTop, size.x, size.y);
  // The region and the logo are made anew at each paint and would pile up if kept. The brush and
  // pen are stock objects and need no deleting.
  DeleteObject(band);
  DeleteObject(logo);
  EndPaint(window, context);
}

// As the terminal's windows answer DrawItem: the face for DrawEntire and
// Select, nothing for Focus.
void DrawFace(const DrawItemRequest& request) {
  if (request.action == DrawAction::Focus) return;
  // The selected flag alone picks the bitmap, not the action, so a held button that has to be
  // redrawn whole still gets the pressed face.
  const Object face = LoadBitmap(kResources, request.selected ? kPressedFace : kFace);
  Blit(request.context, face, request.rect.left, request.rect.top, request.rect.width(),
       request.rect.height());
  DeleteObject(face);
}

// The paint tests count their pixels from these positions, so a change here has to be made there
// too. Owner-drawn buttons send DrawItem to this window, which ToyProc passes to DrawFace.
void CreateControls(Window window) {
  CreateControl(window, {.kind = ControlKind::Button,
                         .id = kFirstButton,
                         .style = kStyleOwnerDraw,
                         .x = 5,
                         .y = 3,
                         .width = kButtonSize,
                         .height = kButtonSize});
  CreateControl(window, {.kind = ControlKind::Button,
                         .id = kSecondButton,
                         .style = kStyleOwnerDraw,
                         .x = 5 + kButtonSize,
                         .y = 3,
                         .width = kButtonSize,
                         .height = kButtonSize});
  CreateControl(window, {.kind = ControlKind::ListBox,
                         .id = kList,
                         .style = kStyleNotify | kStyleSorted | kStyleBorder | kStyleVScroll,
                         .x = 5,
                         .y = 45,
                         .width = 200,
                         .height = 100});
}

// Looks for a widget from a timer and starts itself again until one is found. Timers also fire in
// the event loop a modal widget runs, so the action reaches it while the call that opened it is
// still blocked.
void WhenUp(std::function<QWidget*()> find, std::function<void(QWidget*)> action, int tries) {
  // The first look comes as soon as the event loop runs, the others 10 ms apart: 200 waits, about
  // two seconds, before the test fails.
  QTimer::singleShot(tries == kWaitTries ? 0 : 10,
                     [find = std::move(find), action = std::move(action), tries]() mutable {
                       if (QWidget* widget = find()) {
                         action(widget);
                       } else if (tries > 0) {
                         // This round is over, so both callables move on to the next one; that is
                         // why the lambda is mutable.
                         WhenUp(std::move(find), std::move(action), tries - 1);
                       } else {
                         ADD_FAILURE() << "no modal widget came up";
                       }
                     });
}

}  // namespace

std::intptr_t ToyProc(Window window, const Message* message) {
  // Logged before the hook is asked, so the log also holds the messages a hook answers.
  g_log.push_back({window, *message});
  if (g_hook) {
    if (const std::optional<std::intptr_t> answer = g_hook(window, *message)) return *answer;
  }
  switch (message->kind) {
    case MessageKind::Create:
      // The param given to OpenToy arrives here; with another value the toy stays without
      // controls.
      if (message->param == kWithControls) CreateControls(window);
      return 0;
    case MessageKind::Paint:
      PaintBand(window);
      return 0;
    case MessageKind::DrawItem:
      DrawFace(message->draw);
      return 1;
    default:
      return DefaultChildProc(window, message);
  }
}

// Returns 1 for a message it has handled and 0 otherwise. A hook that answers Command first keeps
// EndDialog from being called, so the dialog stays up.
std::intptr_t ToyDialogProc(Window dialog, const Message* message) {
  g_log.push_back({dialog, *message});
  if (g_hook) {
    if (const std::optional<std::intptr_t> answer = g_hook(dialog, *message)) return *answer;
  }
  switch (message->kind) {
    case MessageKind::InitDialog:
      return 1;
    case MessageKind::Command:
      if (message->id == kOk || message->id == kCancel) {
        EndDialog(dialog, message->id);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// Returns copies in order of arrival, so a test can go through them while new messages are still
// being logged.
std::vector<Message> MessagesOf(Window window) {
  std::vector<Message> messages;
  for (const Seen& seen : g_log) {
    if (seen.window == window) messages.push_back(seen.message);
  }
  return messages;
}

std::vector<Message> MessagesOf(Window window, MessageKind kind) {
  std::vector<Message> messages;
  for (const Message& message : MessagesOf(window)) {
    if (message.kind == kind) messages.push_back(message);
  }
  return messages;
}

std::string Describe(const Message& message) {
  // Indexed by the enumerator's value: the names must stand in the order of MessageKind, and a new
  // kind needs its name here.
  static const char* const kNames[] = {"Create",   "Command",  "Size",
                                       "Paint",    "DrawItem", "RightButtonDown",
                                       "SetFocus", "Close",    "InitDialog"};
  std::ostringstream out;
  out << kNames[static_cast<int>(message.kind)];
  switch (message.kind) {
    case MessageKind::Command:
      out << "(" << message.id << ", " << message.notification << ")";
      break;
    case MessageKind::Size:
      // A size of 640 by 480 reads "Size(640x480)"; kinds without a case here give just their
      // name.
      out << "(" << message.width << "x" << message.height << ")";
      break;
    case MessageKind::DrawItem:
      out << "(" << message.draw.controlId << ", action " << static_cast<int>(message.draw.action)
          << ", " << (message.draw.selected ? "selected" : "not selected") << ")";
      break;
    case MessageKind::RightButtonDown:
      out << "(" << message.point.x << ", " << message.point.y << ")";
      break;
    default:
      break;
  }
  return out.str();
}

std::string DescribeLog(Window window) {
  std::string text;
  for (const Message& message : MessagesOf(window)) text += Describe(message) + "\n";
  return text;
}

// Call this before whatever opens the modal widget, since that call does not return until the
// widget is closed.
void WhenModal(std::function<void(QWidget*)> action) {
  WhenUp([] { return QApplication::activeModalWidget(); }, std::move(action), kWaitTries);
}

void WhenPopup(std::function<void(QWidget*)> action) {
  WhenUp([] { return QApplication::activePopupWidget(); }, std::move(action), kWaitTries);
}

QImage OnScreen(const QWidget* widget) {
  // Handling one event can post others, such as the repaint that follows a resize, so a few rounds
  // are run before the screen is read.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  const QWidget* top = widget->window();
  const QWindow* window = top->windowHandle();
  // A widget whose window has no native handle yet gives a null image, which callers must expect.
  if (window == nullptr || window->screen() == nullptr) return {};
  const QPoint at = widget->mapTo(top, QPoint(0, 0));
  // Reads the pixels the window shows now, without asking the widget to paint, and needs the place
  // counted from the top-level window.
  return window->screen()
      ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
      .toImage();
}

namespace {

QPoint InWindow(const QWidget* widget, QPoint at) {
  return widget->mapTo(widget->window(), at);
}

}  // namespace

// The click goes to the native window and Qt finds the widget under the point, as with a real
// mouse. The top-level window must have been shown, or there is no handle to send it to.
void RightClickOnScreen(QWidget* widget, QPoint at) {
  QWindow* window = widget->window()->windowHandle();
  QTest::mousePress(window, Qt::RightButton, {}, InWindow(widget, at));
  QTest::mouseRelease(window, Qt::RightButton, {}, InWindow(widget, at));
}

void MovePointerOnScreen(QWidget* widget, QPoint at) {
  QTest::mouseMove(widget->window()->windowHandle(), InWindow(widget, at));
  // Lets the enter and leave events arrive before the caller looks at underMouse().
  QCoreApplication::processEvents();
}

ShownMenus::ShownMenus(bool closeEach) : closeEach_(closeEach) {
  // A filter on the application sees the events of the widgets too, so menus are caught whoever
  // creates them. Qt drops the filter when this object is destroyed.
  QCoreApplication::instance()->installEventFilter(this);
}

bool ShownMenus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    if (auto* menu = qobject_cast<QMenu*>(watched)) {
      const QList<QAction*> actions = menu->actions();
      // A menu without items is recorded as an empty string, so the list still has one entry per
      // showing.
      firstItems_.push_back(actions.isEmpty() ? QString() : actions.first()->text());
      // Closed from the event loop, because the menu is still in the middle of being shown here.
      // With the menu as context, the timer is dropped if the menu is deleted first.
      if (closeEach_) QTimer::singleShot(0, menu, &QWidget::close);
    }
  }
  return false;
}

bool AnyMenuVisible() {
  for (const QWidget* widget : QApplication::topLevelWidgets()) {
    // A menu that was closed but not deleted is still among the top-level widgets, hence the
    // visibility check.
    if (qobject_cast<const QMenu*>(widget) != nullptr && widget->isVisible()) return true;
  }
  return false;
}

void CloseMenus() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(widget) != nullptr && widget->isVisible()) widget->close();
  }
  QCoreApplication::processEvents();
}

void Flush() {
  QCoreApplication::processEvents();
  // processEvents() alone can leave deleteLater() requests waiting, so they are sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtUiTest::SetUp() {
  g_log.clear();
  g_hook = nullptr;
  area_ = std::make_unique<QMdiArea>();
  area_->resize(800, 600);
  area_->show();
  // The tests read the screen and move the focus, so the area has to be exposed and active before
  // the backend is built on it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(area_.get()));
  area_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(area_.get()));
  ui_ = std::make_unique<QtUi>(area_.get());
  client_ = ui_->MdiClient();
  ASSERT_TRUE(RegisterWindowClass({.name = "Toy",
                                   .proc = &ToyProc,
                                   .resources = &kResources,
                                   .icon = kIcon,
                                   .background = Background::LightGray}));
}

void QtUiTest::TearDown() {
  // First of all, because the hook may refer to locals of the test body, which are gone by now,
  // and closing the windows may still send messages.
  g_hook = nullptr;
  // The backend was given a plain pointer to the area, so it goes first.
  ui_.reset();
  area_.reset();
  Flush();
  // Cleared last, after the windows have had their chance to log something while closing.
  g_log.clear();
}

Window QtUiTest::OpenToy(std::intptr_t param, const char* title) {
  return MdiCreate(client_,
                   {.className = "Toy", .title = title, .resources = &kResources, .param = param});
}

// Has the widget paint itself into an image, whatever the screen shows; a handle without a widget
// gives a null image.
QImage QtUiTest::Grab(Window window) const {
  QWidget* widget = Widget(window);
  return widget != nullptr ? widget->grab().toImage() : QImage();
}

}  // namespace zeb::ui::qt::toys
