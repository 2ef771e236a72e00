// The Qt backend's keyboard, combo boxes and tooltips as a person meets
// them: a shortcut pressed anywhere in its window, Enter and Delete in a
// list that wants keys, a combo box typed into or set from its drop-down.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include "platform/ui/qt/qt_test_support.h"

namespace zeb::ui::qt::toys {
namespace {

// Drives the backend through its own calls and through QTest key events, then reads the messages
// recorded in g_log. SetUp builds one toy window with a list, an edit and a combo box, and empties
// the log, so that a test sees just what it causes itself. Commands() picks the window's Commands
// out of that shared log. The control and shortcut ids all differ, so the id in a Command tells
// who sent it.
constexpr int kKeyList = 40;
constexpr int kField = 41;
constexpr int kTo = 42;
constexpr int kReply = 11;
constexpr int kDeleteMark = 303;

class KeysTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    window_ = OpenToy();
    // ListKey sends a key on only if the list has kStyleWantKeys.
    list_ = CreateControl(window_, {ControlKind::ListBox, kKeyList, "",
                                    kStyleNotify | kStyleWantKeys | kStyleBorder, 5, 50, 150, 100});
    field_ = CreateControl(window_, {ControlKind::Edit, kField, "",
                                     kStyleMultiLine | kStyleReadOnly | kStyleBorder, 160, 50, 150, 100});
    // Without kStyleAutoHScroll, MakeCombo would put a WidthLimit validator on the edit line.
    to_ = CreateControl(window_, {ControlKind::ComboBox, kTo, "", kStyleBorder | kStyleAutoHScroll,
                                  5, 5, 250, 25});
    ListAdd(list_, "first");
    ListAdd(list_, "second");
    // Pending events run before the log is cleared, so that messages they cause do not turn up in
    // a test.
    QCoreApplication::processEvents();
    g_log.clear();
  }

  std::vector<Message> Commands() const { return MessagesOf(window_, MessageKind::Command); }

  Window window_ = 0;
  Window list_ = 0;
  Window field_ = 0;
  Window to_ = 0;
};

TEST_F(KeysTest, AShortcutActsWhereverTheFocusIsInItsWindow) {
  // The order matters: the second call below passes a count of 1, which keeps Ctrl+R and drops
  // Delete.
  const Accelerator shortcuts[] = {{'R', kModifierCtrl, kReply}, {kKeyDelete, 0, kDeleteMark}};
  SetAccelerators(window_, shortcuts, 2);
  Widget(field_)->setFocus();
  QTest::keyClick(Widget(field_), Qt::Key_R, Qt::ControlModifier);
  QTest::keyClick(Widget(field_), Qt::Key_Delete);
  const std::vector<Message> seen = Commands();
  ASSERT_EQ(seen.size(), 2u) << DescribeLog(window_);
  EXPECT_EQ(seen[0].id, kReply);
  EXPECT_EQ(seen[1].id, kDeleteMark);

  // Set again, the old shortcuts are gone.
  SetAccelerators(window_, shortcuts, 1);
  g_log.clear();
  QTest::keyClick(Widget(field_), Qt::Key_Delete);
  EXPECT_TRUE(Commands().empty()) << DescribeLog(window_);
}

TEST_F(KeysTest, AListThatWantsKeysHearsEnterAndDelete) {
  Widget(list_)->setFocus();
  QTest::keyClick(Widget(list_), Qt::Key_Return);
  QTest::keyClick(Widget(list_), Qt::Key_Delete);
  QTest::keyClick(Widget(list_), Qt::Key_Down);  // moves the selection, as a list does
  std::vector<Message> keys;
  // The list has kStyleNotify as well, so other notifications may stand among these Commands; only
  // kListKey ones are counted.
  for (const Message& m : Commands()) {
    if (m.notification == kListKey) keys.push_back(m);
  }
  ASSERT_EQ(keys.size(), 2u) << DescribeLog(window_);
  EXPECT_EQ(keys[0].id, kKeyList);
  EXPECT_EQ(keys[0].param, kKeyEnter);
  EXPECT_EQ(keys[1].param, kKeyDelete);
}

TEST_F(KeysTest, AComboBoxIsTypedIntoOrSetFromItsChoices) {
  EXPECT_EQ(ComboAdd(to_, "ann@example.org"), 0);
  EXPECT_EQ(ComboAdd(to_, "Bob <bob@example.org>"), 1);
  EXPECT_EQ(ComboCount(to_), 2);
  EXPECT_EQ(ComboGetText(to_, 1), "Bob <bob@example.org>");
  EXPECT_EQ(GetText(to_), "") << "choices leave the text alone";
  SetText(to_, "by code");
  EXPECT_EQ(GetText(to_), "by code");
  EXPECT_TRUE(Commands().empty()) << "code reports nothing";

  auto* combo = static_cast<QComboBox*>(Widget(to_));
  // Typing adds to the text already there, so "by code" has to go first.
  combo->lineEdit()->clear();
  QTest::keyClicks(combo->lineEdit(), "cy@example.net");
  EXPECT_EQ(GetText(to_), "cy@example.net");
  EXPECT_FALSE(Commands().empty());
  EXPECT_EQ(Commands().back().notification, kEditChange);

  g_log.clear();
  // setCurrentIndex does not emit activated, the signal MakeCombo listens to, so the test emits it
  // by hand and expects exactly one Command.
  combo->setCurrentIndex(1);
  emit combo->activated(1);  // what the drop-down's choice signals
  EXPECT_EQ(GetText(to_), "Bob <bob@example.org>");
  ASSERT_EQ(Commands().size(), 1u);
  EXPECT_EQ(Commands()[0].id, kTo);
}

TEST_F(KeysTest, ATooltipShowsOnItsControl) {
  SetToolTip(field_, "Read previous mail");
  EXPECT_EQ(Widget(field_)->toolTip(), "Read previous mail");
}

}  // namespace
}  // namespace zeb::ui::qt::toys
