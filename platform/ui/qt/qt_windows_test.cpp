// The Qt backend's windows: MDI children created, sized, activated,
// maximised and destroyed as the module expects; close requests left to the
// procedure; the right button anywhere inside a window its procedure's, whose
// popup is the only menu; disabled windows deaf to input; handles never
// reused.
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QtTest/QTest>

#include "platform/ui/qt/qt_test_support.h"

namespace zeb::ui::qt::toys {
namespace {

using MdiChildTest = QtUiTest;

TEST_F(MdiChildTest, CreateSendsCreateThenClientSizeThenFocus) {
  const Window window = OpenToy(42, "Folder");
  ASSERT_NE(window, 0u);
  const std::vector<Message> messages = MessagesOf(window);
  // The size is asserted, not expected, because the lines below index the first three messages and
  // would read past the end of a shorter log.
  ASSERT_GE(messages.size(), 3u) << DescribeLog(window);
  EXPECT_EQ(messages[0].kind, MessageKind::Create);
  EXPECT_EQ(messages[0].param, 42);
  EXPECT_EQ(messages[1].kind, MessageKind::Size);
  EXPECT_EQ(messages[2].kind, MessageKind::SetFocus) << DescribeLog(window);
  const QWidget* client = Widget(window);
  EXPECT_EQ(messages[1].width, client->width());
  EXPECT_EQ(messages[1].height, client->height());
  // The count runs over the whole log, so a second focus message sent after the first three would
  // fail here even though the order above was right.
  EXPECT_EQ(MessagesOf(window, MessageKind::SetFocus).size(), 1u) << DescribeLog(window);
  EXPECT_EQ(Frame(window)->windowTitle(), QStringLiteral("Folder"));
  EXPECT_EQ(GetText(window), "Folder");
  EXPECT_FALSE(Frame(window)->windowIcon().isNull());
  // It starts as the opposite of the expected answer, so the check below also proves that
  // MdiGetActive wrote to it.
  bool maximized = true;
  EXPECT_EQ(MdiGetActive(client_, &maximized), window);
  EXPECT_FALSE(maximized);
}

TEST_F(MdiChildTest, DefaultPlacesCascadeAtThreeQuartersOfTheClient) {
  const Window first = OpenToy();
  const Window second = OpenToy();
  // QSize divides by a real number and rounds each side to the nearest pixel, where plain integers
  // would cut off: a viewport 801 wide gives 2403 / 4 = 600.75, hence 601. Computing the size in
  // QSize keeps that rounding in the expected value.
  const QSize expected = area_->viewport()->size() * 3 / 4;
  EXPECT_EQ(Frame(first)->geometry(), QRect(QPoint(0, 0), expected));
  // The second window moves 20 pixels right and down and keeps the full three quarters; the step
  // is not taken off its size.
  EXPECT_EQ(Frame(second)->geometry(), QRect(QPoint(20, 20), expected));
  // A place and size given by the caller replace the cascade, and they describe the outer frame,
  // not the client area inside it.
  const Window placed = MdiCreate(
      client_,
      {.className = "Toy", .title = "Placed", .x = 30, .y = 40, .width = 300, .height = 200});
  EXPECT_EQ(Frame(placed)->geometry(), QRect(30, 40, 300, 200));
}

TEST_F(MdiChildTest, ClassesAreNamedWithoutRegardToCase) {
  // The toy's class is already registered as "Toy", so a name that differs only in case counts as
  // a duplicate and is refused. The creation below shows that the refusal leaves the first
  // registration working.
  EXPECT_FALSE(RegisterWindowClass({.name = "TOY", .proc = &ToyProc}));
  EXPECT_NE(MdiCreate(client_, {.className = "tOy", .title = "t"}), 0u);
  EXPECT_EQ(MdiCreate(client_, {.className = "Nobody", .title = "t"}), 0u);
  // This comes last because it takes away the class that the creations above rely on; removal
  // ignores case as well.
  EXPECT_TRUE(UnregisterWindowClass("toy"));
  EXPECT_EQ(MdiCreate(client_, {.className = "Toy", .title = "t"}), 0u);
}

TEST_F(MdiChildTest, CreateAnsweredMinusOneCreatesNothing) {
  // A value returned by the hook becomes the procedure's answer, while nullopt lets the toy handle
  // the message in its usual way. Here creation alone is answered, with -1, which vetoes the
  // window.
  g_hook = [](Window, const Message& message) -> std::optional<std::intptr_t> {
    if (message.kind == MessageKind::Create) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(OpenToy(), 0u);
  Flush();
  EXPECT_TRUE(area_->subWindowList().isEmpty());
}

TEST_F(MdiChildTest, ActivateGivesFocusOnlyWhenItChanges) {
  const Window first = OpenToy();
  const Window second = OpenToy();
  // Creating the windows already gave each its focus message; without this the counts below would
  // include those.
  g_log.clear();
  MdiActivate(client_, first);
  EXPECT_EQ(MessagesOf(first, MessageKind::SetFocus).size(), 1u) << DescribeLog(first);
  EXPECT_EQ(MdiGetActive(client_, nullptr), first);
  // The first window is already active, so the repeated call must leave the running count at one.
  MdiActivate(client_, first);
  EXPECT_EQ(MessagesOf(first, MessageKind::SetFocus).size(), 1u) << DescribeLog(first);
  EXPECT_TRUE(MessagesOf(second, MessageKind::SetFocus).empty());
}

TEST_F(MdiChildTest, MaximizeSendsTheLargerClientSize) {
  const Window window = OpenToy();
  const int before = Widget(window)->width();
  g_log.clear();
  MdiMaximize(client_, window);
  const std::vector<Message> sizes = MessagesOf(window, MessageKind::Size);
  ASSERT_FALSE(sizes.empty());
  // Maximising may send more than one size on the way, so the last one is compared with the
  // widget's final state.
  EXPECT_GT(sizes.back().width, before);
  EXPECT_EQ(sizes.back().width, Widget(window)->width());
  EXPECT_EQ(sizes.back().height, Widget(window)->height());
  bool maximized = false;
  EXPECT_EQ(MdiGetActive(client_, &maximized), window);
  EXPECT_TRUE(maximized);
}

TEST_F(MdiChildTest, DestroyForgetsTheChildAndItsControlsAndActivatesThePrevious) {
  const Window first = OpenToy();
  const Window second = OpenToy(kWithControls);
  const Window button = GetControl(second, kFirstButton);
  // A zero handle would let the IsWindow check after the destruction pass without proving
  // anything.
  ASSERT_NE(button, 0u);
  g_log.clear();
  MdiDestroy(client_, second);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(IsWindow(button));
  EXPECT_EQ(GetControl(second, kFirstButton), 0u);
  EXPECT_EQ(MdiGetActive(client_, nullptr), first);
  EXPECT_EQ(MessagesOf(first, MessageKind::SetFocus).size(), 1u) << DescribeLog(first);
  // Calls on the dead handle do nothing; a new window gets a new number.
  SetText(second, "ghost");
  EXPECT_EQ(GetText(second), "");
  const Window third = OpenToy();
  // New handles are numbered above old ones, so comparing with the button, which died with its
  // window, shows that its number was not handed out again.
  EXPECT_GT(third, button);
  Flush();
  EXPECT_EQ(area_->subWindowList().size(), 2);
}

TEST_F(MdiChildTest, TheCloseBoxAsksTheProcedure) {
  bool refuse = true;
  // The flag is captured by reference, so clearing it later changes the answer without installing
  // a new hook. Answering 0 counts as handling the message, and the window then stays open.
  g_hook = [&refuse](Window, const Message& message) -> std::optional<std::intptr_t> {
    if (message.kind == MessageKind::Close && refuse) return 0;
    return std::nullopt;
  };
  const Window window = OpenToy();
  Frame(window)->close();
  EXPECT_EQ(MessagesOf(window, MessageKind::Close).size(), 1u);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(Frame(window)->isVisible());
  refuse = false;  // the toy leaves Close to DefaultChildProc, which destroys
  Frame(window)->close();
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(MdiChildTest, RightButtonReportsClientCoordinates) {
  const Window window = OpenToy();
  QTest::mouseClick(Widget(window), Qt::RightButton, {}, QPoint(37, 55));
  const std::vector<Message> clicks = MessagesOf(window, MessageKind::RightButtonDown);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].point.x, 37);
  EXPECT_EQ(clicks[0].point.y, 55);
  const Point screen = ClientToScreen(window, {37, 55});
  EXPECT_EQ(QPoint(screen.x, screen.y), Widget(window)->mapToGlobal(QPoint(37, 55)));
}

// --- The right button inside a window ------------------------------------------------

constexpr int kAttachItem = 60;

// A toy whose procedure answers the right button with its popup, and whose
// popup's item opens a file dialog, as the composer's "Attach a file" does.
class RightButtonTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    // The window is opened before the hook is set because the hook compares handles with window_,
    // which has no value until OpenToy returns.
    window_ = OpenToy(kWithControls);
    menu_ = CreatePopupMenu();
    AppendMenuItem(menu_, kAttachItem, "&Attach a file");
    g_hook = [this](Window window, const Message& message) -> std::optional<std::intptr_t> {
      if (window != window_) return std::nullopt;
      if (message.kind == MessageKind::RightButtonDown) {
        // The message carries client coordinates but the popup is placed on the screen, so the
        // point is converted first.
        TrackPopupMenu(menu_, window, ClientToScreen(window, message.point));
        return 0;
      }
      if (message.kind == MessageKind::Command && message.id == kAttachItem) {
        FileDialog dialog{.owner = window, .title = "Attach a file"};
        GetOpenFileName(dialog);
        return 0;
      }
      return std::nullopt;
    };
  }
  void TearDown() override {
    // The steps of SetUp are undone in reverse: an open popup is closed before its menu is
    // destroyed, and the base fixture goes last.
    CloseMenus();
    DestroyMenu(menu_);
    QtUiTest::TearDown();
  }

  // The control becomes a child of window_, so this can be called only once SetUp has opened it.
  Window Add(const ControlSpec& spec) { return CreateControl(window_, spec); }

  Window window_ = 0;
  Menu menu_ = 0;
};

// The popup's first item is chosen, and the file dialog it opens cancelled.
void ChooseAttachThenCancelTheDialog() {
  // This only sets up what will happen when the popup and then the dialog appear, so it must be
  // called before the click that opens them, and again for each click.
  WhenPopup([](QWidget* widget) {
    auto* popup = qobject_cast<QMenu*>(widget);
    ASSERT_NE(popup, nullptr);
    // The click lands on the middle of the item's rectangle, so the choice travels through the
    // menu's own mouse handling instead of triggering the action directly.
    QTest::mouseClick(popup, Qt::LeftButton, {},
                      popup->actionGeometry(popup->actions()[0]).center());
  });
  WhenModal([](QWidget* widget) { static_cast<QDialog*>(widget)->reject(); });
}

// The fields of a composer and a reader, as the toy's controls.
constexpr ControlSpec kBodyField{.kind = ControlKind::Edit,
                                 .id = 401,
                                 .text = "Dear Ann,",
                                 .style = kStyleMultiLine | kStyleVScroll | kStyleBorder,
                                 .x = 220,
                                 .y = 45,
                                 .width = 200,
                                 .height = 90};
// The fields share one window, so their rectangles must stay apart or a click could land on the
// wrong one. The body field ends at 45 + 90 = 135 and this one starts at 140; it ends at 230 and
// the one-line field starts at 240.
constexpr ControlSpec kReadOnlyText{
    .kind = ControlKind::Edit,
    .id = 402,
    .text = "From: Ann",
    .style = kStyleMultiLine | kStyleReadOnly | kStyleVScroll | kStyleBorder,
    .x = 220,
    .y = 140,
    .width = 200,
    .height = 90};
constexpr ControlSpec kOneLineField{.kind = ControlKind::Edit,
                                    .id = 403,
                                    .text = "Lunch",
                                    .style = kStyleBorder | kStyleAutoHScroll,
                                    .x = 5,
                                    .y = 240,
                                    .width = 200,
                                    .height = 22};
constexpr ControlSpec kComboField{.kind = ControlKind::ComboBox,
                                  .id = 404,
                                  .text = "ann@example.org",
                                  .style = kStyleBorder | kStyleAutoHScroll,
                                  .x = 5,
                                  .y = 270,
                                  .width = 200,
                                  .height = 24};

// A scroll area takes mouse input on its viewport, not on the outer widget. The cast is unchecked,
// so the control passed in must be a scroll area.
QWidget* ViewportOf(QWidget* control) {
  return static_cast<QAbstractScrollArea*>(control)->viewport();
}
QWidget* Itself(QWidget* control) {
  return control;
}
// A combo box has an inner line edit only while it is editable; otherwise this returns null.
QWidget* LineEditOf(QWidget* control) {
  return static_cast<QComboBox*>(control)->lineEdit();
}

TEST_F(RightButtonTest, ARightClickOnAControlIsTheWindowsAndItsPopupTheOnlyMenu) {
  struct Case {
    const char* what;
    Window control;
    QWidget* (*pressed)(QWidget*);  // the widget under the pointer
  };
  // The controls are added while the array is built, so all of them are present during every pass
  // of the loop.
  const Case cases[] = {
      {"a body field", Add(kBodyField), ViewportOf},
      {"a read-only text", Add(kReadOnlyText), ViewportOf},
      {"a one-line field", Add(kOneLineField), Itself},
      {"a combo box's field", Add(kComboField), LineEditOf},
      {"a list", GetControl(window_, kList), ViewportOf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.control, 0u);
    QWidget* control = Widget(c.control);
    QWidget* under = c.pressed(control);
    const QPoint at(12, 9);
    // The offset of each parent up to the window is added: in a widget at (5, 240) directly inside
    // it, the point (12, 9) becomes (17, 249), which the message must report.
    const QPoint inClient = under->mapTo(Widget(window_), at);
    g_log.clear();
    ShownMenus shown;
    ChooseAttachThenCancelTheDialog();
    RightClickOnScreen(under, at);
    // Handling one event may post another, so several rounds run to give a late second menu time
    // to appear before the counts are taken.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    const std::vector<Message> clicks = MessagesOf(window_, MessageKind::RightButtonDown);
    ASSERT_EQ(clicks.size(), 1u) << DescribeLog(window_);
    EXPECT_EQ(QPoint(clicks[0].point.x, clicks[0].point.y), inClient);
    ASSERT_EQ(MessagesOf(window_, MessageKind::Command).size(), 1u) << DescribeLog(window_);
    ASSERT_EQ(shown.firstItems().size(), 1u) << "the module's popup alone";
    EXPECT_EQ(shown.firstItems()[0], QStringLiteral("&Attach a file"));
    EXPECT_FALSE(AnyMenuVisible()) << "no menu after the choice";
    // A menu left open by a failed check must not be counted in the next pass.
    CloseMenus();
  }
}

TEST_F(RightButtonTest, NoControlOfTheWindowOpensAMenuOfItsOwn) {
  const Window body = Add(kBodyField);
  const Window field = Add(kOneLineField);
  auto* edit = static_cast<QPlainTextEdit*>(Widget(body));
  // A context menu asked for by the keyboard, or by a platform that asks on
  // release: on a field's viewport and scroll bar, a one-line field and the
  // window's own area.
  QWidget* targets[] = {edit->viewport(), edit->verticalScrollBar(), Widget(field),
                        Widget(window_)};
  ShownMenus shown(true);
  for (QWidget* target : targets) {
    for (const QContextMenuEvent::Reason reason :
         {QContextMenuEvent::Keyboard, QContextMenuEvent::Mouse}) {
      // The event is built by hand and sent straight to the widget, so both reasons are tried
      // whichever one the platform itself would produce.
      QContextMenuEvent event(reason, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
      QCoreApplication::sendEvent(target, &event);
    }
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown.firstItems().empty());
  EXPECT_FALSE(AnyMenuVisible());
  // A request for a context menu is not a press of the right button, so the procedure hears
  // nothing of it.
  EXPECT_TRUE(MessagesOf(window_, MessageKind::RightButtonDown).empty());
}

TEST_F(RightButtonTest, ADialogsFieldKeepsItsOwnMenu) {
  // It stays false if the callback never runs or no menu appears, so either failure shows in the
  // last check.
  bool shownInDialog = false;
  // The callback is set up first because it does its work while DialogBox is running; it ends by
  // sending the cancel command to the dialog.
  WhenModal([this, &shownInDialog](QWidget* dialog) {
    auto* field = dialog->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    ShownMenus shown;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            field->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(field, &event);
    QCoreApplication::processEvents();
    shownInDialog = !shown.firstItems().empty();
    CloseMenus();
    SendCommand(ui_->WindowOf(dialog), kCancel);
  });
  DialogBox(kResources, kDialog, window_, &ToyDialogProc);
  EXPECT_TRUE(shownInDialog) << "Qt's edit menu in a dialog";
}

TEST_F(MdiChildTest, ADisabledWindowGetsNoInputButCodeStillReachesIt) {
  const Window window = OpenToy(kWithControls);
  const Window button = GetControl(window, kFirstButton);
  EnableWindow(window, false);
  EXPECT_FALSE(IsWindowEnabled(window));
  EXPECT_TRUE(IsWindowEnabled(button));  // its own state
  g_log.clear();
  QTest::mouseClick(Widget(window), Qt::RightButton, {}, QPoint(60, 60));
  RightClickOnScreen(Widget(GetControl(window, kList)), QPoint(10, 10));
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  Frame(window)->close();
  EXPECT_TRUE(MessagesOf(window, MessageKind::RightButtonDown).empty());
  EXPECT_TRUE(MessagesOf(window, MessageKind::Command).empty());
  EXPECT_TRUE(MessagesOf(window, MessageKind::Close).empty());
  EXPECT_TRUE(IsWindow(window));
  // Disabling blocks the user's input, not calls from code, so this command arrives and is the
  // first one in the log.
  SendCommand(window, 77);
  ASSERT_EQ(MessagesOf(window, MessageKind::Command).size(), 1u);
  EXPECT_EQ(MessagesOf(window, MessageKind::Command)[0].id, 77);
  EnableWindow(window, true);
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  // The count is cumulative: one command sent by code and one from this click. A click held back
  // while the window was disabled would make it three.
  EXPECT_EQ(MessagesOf(window, MessageKind::Command).size(), 2u);
}

TEST_F(MdiChildTest, FocusMovesToControlsAndBackToTheWindow) {
  const Window window = OpenToy(kWithControls);
  const Window list = GetControl(window, kList);
  g_log.clear();
  SetFocus(list);
  EXPECT_EQ(GetFocus(), list);
  // The focus went to a child control, and the window's procedure is not told of that as if the
  // window itself had gained it.
  EXPECT_TRUE(MessagesOf(window, MessageKind::SetFocus).empty());
  SetFocus(window);
  EXPECT_EQ(MessagesOf(window, MessageKind::SetFocus).size(), 1u);
  EXPECT_EQ(GetParent(list), window);
  // The parent reported is the MDI client, not the Qt frame that wraps the window.
  EXPECT_EQ(GetParent(window), client_);
}

}  // namespace
}  // namespace zeb::ui::qt::toys
