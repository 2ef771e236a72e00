// The Qt backend's windows: MDI children created, sized, activated,
// maximised and destroyed as the module expects; close requests left to the
// procedure; disabled windows deaf to input; handles never reused.
#include <QMdiSubWindow>
#include <QtTest/QTest>

#include "platform/ui/qt/qt_test_support.h"

namespace zeb::ui::qt::toys {
namespace {

using MdiChildTest = QtUiTest;

// The first three messages must come in this order, and SetFocus exactly once: showing the frame
// may already activate it, and ActivateFrame must not then tell it again.
TEST_F(MdiChildTest, CreateSendsCreateThenClientSizeThenFocus) {
  const Window window = OpenToy(42, "Folder");
  ASSERT_NE(window, 0u);
  const std::vector<Message> messages = MessagesOf(window);
  ASSERT_GE(messages.size(), 3u) << DescribeLog(window);
  EXPECT_EQ(messages[0].kind, MessageKind::Create);
  EXPECT_EQ(messages[0].param, 42);
  EXPECT_EQ(messages[1].kind, MessageKind::Size);
  EXPECT_EQ(messages[2].kind, MessageKind::SetFocus) << DescribeLog(window);
  const QWidget* client = Widget(window);
  EXPECT_EQ(messages[1].width, client->width());
  EXPECT_EQ(messages[1].height, client->height());
  EXPECT_EQ(MessagesOf(window, MessageKind::SetFocus).size(), 1u) << DescribeLog(window);
  EXPECT_EQ(Frame(window)->windowTitle(), QStringLiteral("Folder"));
  EXPECT_EQ(GetText(window), "Folder");
  EXPECT_FALSE(Frame(window)->windowIcon().isNull());
  // Starts out true, so the check below proves that MdiGetActive wrote to it.
  bool maximized = true;
  EXPECT_EQ(MdiGetActive(client_, &maximized), window);
  EXPECT_FALSE(maximized);
}

// The first two children leave place and size open and so land at step 0 and step 20. The third
// gives all four numbers, and they must be used exactly as they stand.
TEST_F(MdiChildTest, DefaultPlacesCascadeAtThreeQuartersOfTheClient) {
  const Window first = OpenToy();
  const Window second = OpenToy();
  const QSize expected = area_->viewport()->size() * 3 / 4;
  EXPECT_EQ(Frame(first)->geometry(), QRect(QPoint(0, 0), expected));
  EXPECT_EQ(Frame(second)->geometry(), QRect(QPoint(20, 20), expected));
  const Window placed = MdiCreate(
      client_,
      {.className = "Toy", .title = "Placed", .x = 30, .y = 40, .width = 300, .height = 200});
  EXPECT_EQ(Frame(placed)->geometry(), QRect(30, 40, 300, 200));
}

// Three spellings meet the same class: registering "TOY" is refused as a duplicate, "tOy" creates
// a window, and "toy" removes the class, after which even "Toy" is unknown.
TEST_F(MdiChildTest, ClassesAreNamedWithoutRegardToCase) {
  EXPECT_FALSE(RegisterWindowClass({.name = "TOY", .proc = &ToyProc}));
  EXPECT_NE(MdiCreate(client_, {.className = "tOy", .title = "t"}), 0u);
  EXPECT_EQ(MdiCreate(client_, {.className = "Nobody", .title = "t"}), 0u);
  EXPECT_TRUE(UnregisterWindowClass("toy"));
  EXPECT_EQ(MdiCreate(client_, {.className = "Toy", .title = "t"}), 0u);
}

TEST_F(MdiChildTest, CreateAnsweredMinusOneCreatesNothing) {
  g_hook = [](Window, const Message& message) -> std::optional<std::intptr_t> {
    if (message.kind == MessageKind::Create) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(OpenToy(), 0u);
  // A refused child is hidden at once but deleted from the event loop, so the area is looked at
  // only after that has had its turn.
  Flush();
  EXPECT_TRUE(area_->subWindowList().isEmpty());
}

// The log is cleared first because opening a window already sends it a SetFocus. The second
// activation of the same child must leave the count at 1, since MdiActivate does not notify a
// child that is active already.
TEST_F(MdiChildTest, ActivateGivesFocusOnlyWhenItChanges) {
  const Window first = OpenToy();
  const Window second = OpenToy();
  g_log.clear();
  MdiActivate(client_, first);
  EXPECT_EQ(MessagesOf(first, MessageKind::SetFocus).size(), 1u) << DescribeLog(first);
  EXPECT_EQ(MdiGetActive(client_, nullptr), first);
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
  // Maximising may send more than one Size on the way, so only the last one is held against the
  // widget's final size.
  EXPECT_GT(sizes.back().width, before);
  EXPECT_EQ(sizes.back().width, Widget(window)->width());
  EXPECT_EQ(sizes.back().height, Widget(window)->height());
  bool maximized = false;
  EXPECT_EQ(MdiGetActive(client_, &maximized), window);
  EXPECT_TRUE(maximized);
}

// Covers both halves of destroying: the handles of the child and its controls are dead on return,
// before any event loop runs, and the remaining child becomes active and is told once, not also by
// Qt's own switch.
TEST_F(MdiChildTest, DestroyForgetsTheChildAndItsControlsAndActivatesThePrevious) {
  const Window first = OpenToy();
  const Window second = OpenToy(kWithControls);
  const Window button = GetControl(second, kFirstButton);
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
  // The button was numbered after its window, so a third window above the button shows that
  // neither dead number came back.
  EXPECT_GT(third, button);
  Flush();
  // Once the pending deletion has run, the first and third frames are left.
  EXPECT_EQ(area_->subWindowList().size(), 2);
}

TEST_F(MdiChildTest, TheCloseBoxAsksTheProcedure) {
  bool refuse = true;
  g_hook = [&refuse](Window, const Message& message) -> std::optional<std::intptr_t> {
    // Answering 0 here keeps Close from the toy's own handling, so nothing destroys the window;
    // with refuse false the hook returns nullopt and the toy gets the message.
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
  // No flush is needed: the handle is forgotten within the close call, though the widget is
  // deleted later.
  EXPECT_FALSE(IsWindow(window));
}

// The point must arrive relative to the client widget, not to the frame with its title bar, and
// ClientToScreen must start from that same origin.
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

// Clicks and the close box are input and must be dropped while the frame is disabled, for the
// controls inside it as well. SendCommand is a call from code, goes straight to Send and must
// still arrive.
TEST_F(MdiChildTest, ADisabledWindowGetsNoInputButCodeStillReachesIt) {
  const Window window = OpenToy(kWithControls);
  const Window button = GetControl(window, kFirstButton);
  EnableWindow(window, false);
  EXPECT_FALSE(IsWindowEnabled(window));
  EXPECT_TRUE(IsWindowEnabled(button));  // its own state
  g_log.clear();
  QTest::mouseClick(Widget(window), Qt::RightButton, {}, QPoint(60, 60));
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  Frame(window)->close();
  EXPECT_TRUE(MessagesOf(window, MessageKind::RightButtonDown).empty());
  EXPECT_TRUE(MessagesOf(window, MessageKind::Command).empty());
  EXPECT_TRUE(MessagesOf(window, MessageKind::Close).empty());
  EXPECT_TRUE(IsWindow(window));
  SendCommand(window, 77);
  ASSERT_EQ(MessagesOf(window, MessageKind::Command).size(), 1u);
  EXPECT_EQ(MessagesOf(window, MessageKind::Command)[0].id, 77);
  EnableWindow(window, true);
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  // Two in all, because the log was not cleared: the 77 sent by code and the click made after
  // enabling.
  EXPECT_EQ(MessagesOf(window, MessageKind::Command).size(), 2u);
}

// Focus on a control sends the window nothing. The way back must send one SetFocus although the
// frame was active throughout, which is the case that Qt itself does not signal.
TEST_F(MdiChildTest, FocusMovesToControlsAndBackToTheWindow) {
  const Window window = OpenToy(kWithControls);
  const Window list = GetControl(window, kList);
  g_log.clear();
  SetFocus(list);
  EXPECT_EQ(GetFocus(), list);
  EXPECT_TRUE(MessagesOf(window, MessageKind::SetFocus).empty());
  SetFocus(window);
  EXPECT_EQ(MessagesOf(window, MessageKind::SetFocus).size(), 1u);
  EXPECT_EQ(GetParent(list), window);
  EXPECT_EQ(GetParent(window), client_);
}

}  // namespace
}  // namespace zeb::ui::qt::toys
