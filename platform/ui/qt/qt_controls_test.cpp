// The Qt backend's controls as a person uses them: a click on a button, a
// line chosen in a list, text typed into a field — each reported to the
// parent as the module expects, and nothing reported for what code changes.
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QtTest/QTest>

#include <functional>
#include <string>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_support.h"

namespace zeb::ui::qt::toys {
namespace {

// Plays a person's clicks and keys on the real Qt widgets and reads back, through the ui.h calls
// and the message log, what the module would see. SetUp opens a toy window and then empties g_log,
// so that a test's log begins with its own actions. Tests create further controls through Add,
// reach the widget behind a handle with Widget or List, send it QTest events and compare
// MessagesOf or Commands with what is expected. A test that measures a single step lets pending
// events run and clears the log again just before it.
class ControlTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    window_ = OpenToy(kWithControls);
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with window 0.
    ASSERT_NE(window_, 0u);
    g_log.clear();
  }

  // Returns the handle, so it cannot use ASSERT, which needs a void function. A failed creation is
  // reported, but the test goes on with handle 0.
  Window Add(const ControlSpec& spec) {
    const Window control = CreateControl(window_, spec);
    EXPECT_NE(control, 0u);
    return control;
  }

  // Filters the log afresh on each call and returns a new vector, so two calls can differ if
  // events ran in between.
  std::vector<Message> Commands() const { return MessagesOf(window_, MessageKind::Command); }

  // The cast is unchecked: the handle must belong to a list box.
  QListWidget* List(Window list) const { return static_cast<QListWidget*>(Widget(list)); }

  // A one-line field that scrolls, as the composer's To field.
  Window AddOneLineField() {
    // Without kStyleAutoHScroll the field would refuse typed text that is wider than its 200
    // pixels.
    return Add({.kind = ControlKind::Edit,
                .id = 310,
                .style = kStyleBorder | kStyleAutoHScroll,
                .x = 5,
                .y = 150,
                .width = 200,
                .height = 22});
  }

  // Clicks the line's middle, twice for a double click.
  void ClickLine(Window list, int row, bool twice = false) {
    QListWidget* widget = List(list);
    // The item's rectangle is in viewport coordinates, so the events below go to the viewport and
    // not to the list widget itself. The row must exist.
    const QPoint at = widget->visualItemRect(widget->item(row)).center();
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, at);
    if (twice) {
      // What Qt delivers for the second press of a double click.
      QTest::mouseDClick(widget->viewport(), Qt::LeftButton, {}, at);
      // Ends the double click, so the button is not left down for whatever the test does next.
      QTest::mouseRelease(widget->viewport(), Qt::LeftButton, {}, at);
    }
  }

  Window window_ = 0;
};

// --- Buttons ------------------------------------------------------------------------

TEST_F(ControlTest, AClickOnAnOwnerDrawnButtonIsPressedFaceReleasedFaceThenCommand) {
  const Window button = GetControl(window_, kFirstButton);
  QCoreApplication::processEvents();  // the window is up and painted before anyone clicks
  g_log.clear();
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  // Every paint asks for the whole face (DrawEntire) in the state the button
  // is in, never only what changed: pressed, released, then the command.
  std::vector<Message> seen;
  // Reduces the log to the changes of face. Draws for other buttons and focus marks are passed
  // over, and a Select draw fails the test.
  for (const Message& message : MessagesOf(window_)) {
    if (message.kind == MessageKind::DrawItem && message.draw.controlId == kFirstButton) {
      EXPECT_NE(message.draw.action, DrawAction::Select) << Describe(message);
      // Qt may paint the same state more than once, so equal neighbours are folded: pressed,
      // pressed, released gives two entries. The test for empty comes first because back() needs
      // an element.
      const bool changed = seen.empty() || seen.back().draw.selected != message.draw.selected;
      if (message.draw.action == DrawAction::DrawEntire && changed) seen.push_back(message);
    }
    if (message.kind == MessageKind::Command) {
      seen.push_back(message);
      // Paints that follow the command are left out, so the sequence ends at exactly three
      // entries.
      break;
    }
  }
  // Fatal, because the indexes below need all three entries.
  ASSERT_EQ(seen.size(), 3u) << DescribeLog(window_);
  EXPECT_TRUE(seen[0].draw.selected);
  EXPECT_EQ(seen[0].draw.controlId, kFirstButton);
  EXPECT_FALSE(seen[1].draw.selected);
  EXPECT_EQ(seen[2].kind, MessageKind::Command);
  EXPECT_EQ(seen[2].id, kFirstButton);
  EXPECT_EQ(seen[2].notification, kNotifyNone);
}

TEST_F(ControlTest, AFocusedOwnerDrawnButtonGetsItsFaceThenItsFocusMark) {
  const Window button = GetControl(window_, kFirstButton);
  SetFocus(button);
  // Runs the paints that the focus change left pending. Without this they could reach the log
  // after it is cleared and add to the two draws counted below.
  QCoreApplication::processEvents();
  g_log.clear();
  // repaint() paints before it returns, while update() would wait for the event loop, so the log
  // can be read on the next line.
  Widget(button)->repaint();
  std::vector<Message> draws = MessagesOf(window_, MessageKind::DrawItem);
  ASSERT_EQ(draws.size(), 2u) << DescribeLog(window_);
  EXPECT_EQ(draws[0].draw.action, DrawAction::DrawEntire);
  EXPECT_EQ(draws[1].draw.action, DrawAction::Focus);
  for (const Message& draw : draws) {
    EXPECT_TRUE(draw.draw.focused);
    EXPECT_FALSE(draw.draw.selected);
  }
  // The button loses the focus only when another control takes it. The same repaint then brings
  // one draw in place of two, with no focus mark.
  SetFocus(GetControl(window_, kList));
  QCoreApplication::processEvents();
  g_log.clear();
  Widget(button)->repaint();
  draws = MessagesOf(window_, MessageKind::DrawItem);
  ASSERT_EQ(draws.size(), 1u) << DescribeLog(window_);
  EXPECT_EQ(draws[0].draw.action, DrawAction::DrawEntire);
  EXPECT_FALSE(draws[0].draw.focused);
}

TEST_F(ControlTest, APlainButtonSendsOnlyItsCommand) {
  const Window button = Add({.kind = ControlKind::Button,
                             .id = 9,
                             .text = "&Send",
                             .x = 300,
                             .y = 5,
                             .width = 60,
                             .height = 22});
  // The ampersand that marks the shortcut letter stays part of the text.
  EXPECT_EQ(GetText(button), "&Send");
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  ASSERT_EQ(Commands().size(), 1u) << DescribeLog(window_);
  EXPECT_EQ(Commands()[0].id, 9);
  // Other buttons of the toy may be painted in the meantime, so only a draw for id 9 counts as
  // wrong.
  for (const Message& draw : MessagesOf(window_, MessageKind::DrawItem)) {
    EXPECT_NE(draw.draw.controlId, 9);
  }
}

// --- Lists --------------------------------------------------------------------------

TEST_F(ControlTest, SortedListsIgnoreCaseAndPutANewLineAfterItsEquals) {
  const Window list = GetControl(window_, kList);
  struct Case {
    const char* text;
    int expected;  // where it lands
  };
  // Traced: "zeta" goes to 0, "Alpha" before it at 0, "beta" between them at 1. "ALPHA" equals
  // "Alpha" when case is ignored and lands behind it at 1. "Zeta" likewise follows "zeta", which
  // by then stands at 3, and so gets 4.
  const Case cases[] = {{"zeta", 0}, {"Alpha", 0}, {"beta", 1}, {"ALPHA", 1}, {"Zeta", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ListAdd(list, c.text), c.expected);
  }
  const char* const order[] = {"Alpha", "ALPHA", "beta", "zeta", "Zeta"};
  ASSERT_EQ(ListCount(list), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ListGetText(list, i), order[i]) << i;
  // An index is taken as given, sorted or not.
  EXPECT_EQ(ListInsert(list, 0, "omega"), 0);
  EXPECT_EQ(ListGetText(list, 0), "omega");
  // Index 9 lies beyond the six lines there are now. It is refused with -1, not moved to the end.
  EXPECT_EQ(ListInsert(list, 9, "far"), -1);
}

TEST_F(ControlTest, ListLinesKeepTheirDataAndBytes) {
  const Window list =
      Add({.kind = ControlKind::ListBox, .id = 5, .x = 220, .y = 45, .width = 150, .height = 100});
  const std::string latin1 = "Caf\xe9 \xa0\xff";
  EXPECT_EQ(ListAdd(list, "zeta"), 0);
  EXPECT_EQ(ListAdd(list, latin1), 1);  // unsorted: at the end
  // The two values try the range of the 32-bit data: -7 needs its sign kept, and 123456 does not
  // fit in 16 bits.
  ListSetItemData(list, 0, -7);
  ListSetItemData(list, 1, 123456);
  EXPECT_EQ(ListGetItemData(list, 0), -7);
  EXPECT_EQ(ListGetItemData(list, 1), 123456);
  EXPECT_EQ(ListGetText(list, 1), latin1);
  ListDelete(list, 0);
  // The data belongs to the line and not to its index, so it moves up from 1 to 0 together with
  // the text.
  EXPECT_EQ(ListGetItemData(list, 0), 123456);
  ListReset(list);
  EXPECT_EQ(ListCount(list), 0);
}

TEST_F(ControlTest, TextsCrossIntoQtAsWindows1252AndComeBack) {
  const Window list =
      Add({.kind = ControlKind::ListBox, .id = 5, .x = 220, .y = 45, .width = 150, .height = 100});
  // The literal is split because a hex escape takes every hex digit that follows: written
  // together, \x93 would swallow the "caf" after it.
  const std::string text =
      "J\xF6rg \x80 \x93"
      "caf\xE9\x94 \x85";
  ListAdd(list, text);
  // The euro sign, the curly quotes and the ellipsis sit at 0x80, 0x93, 0x94 and 0x85, where
  // Latin-1 has control codes. A Latin-1 conversion would get only the two accented letters right.
  EXPECT_EQ(List(list)->item(0)->text(), QString::fromUtf8("J\u00F6rg \u20AC \u201C"
                                                           "caf\u00E9\u201D \u2026"));
  EXPECT_EQ(ListGetText(list, 0), text);
  std::string everyByte;
  // An int counter can pass 0xFF and end the loop, which an 8-bit one could not. The range takes
  // in bytes such as 0x81 that Windows-1252 gives no character, and these must come back too.
  for (int byte = 0x20; byte < 0x100; ++byte) everyByte += static_cast<char>(byte);
  ListAdd(list, everyByte);
  EXPECT_EQ(ListGetText(list, 1), everyByte) << "every byte comes back as it was";

  // What a caller types comes back in the set, '?' for what it cannot hold.
  const Window edit = AddOneLineField();
  SetFocus(edit);
  // Going by QChar is enough here, since each of these characters is a single UTF-16 unit. The key
  // code is unknown, so the text of the event decides what is typed.
  for (const QChar c : QString::fromUtf8("\u20AC \u201Cx\u201D \u00FC \u4F60")) {
    QTest::sendKeyEvent(QTest::Click, Widget(edit), Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
  EXPECT_EQ(GetText(edit), "\x80 \x93x\x94 \xFC ?");
}

// --- The UTF-8 code page ----------------------------------------------------------

// Greek, Cyrillic, Chinese and Japanese, and characters beyond the Basic
// Multilingual Plane (two UTF-16 units in Qt, four bytes in UTF-8).
const char* const kScripts[] = {
    "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5",
    "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440",
    "\u4F60\u597D\uFF0C\u4E16\u754C \u3053\u3093\u306B\u3061\u306F",
    "Mail \U0001F4EC \U0001F389",
};

// Sends the text as a person types it, one character (one key) at a time.
void TypeCharacters(QWidget* widget, const QString& text) {
  // toUcs4 joins surrogate pairs, so U+1F4EC goes out as one key event with two UTF-16 units. A
  // loop over QChar would send two halves, neither of them a character.
  for (const char32_t code : text.toUcs4()) {
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&code, 1),
                        Qt::NoModifier);
  }
}

// One way a text crosses into Qt: how the module puts it, what Qt then
// holds, and (where the layer has a call for it) what the module reads back.
struct Crossing {
  const char* what;
  std::function<void(const std::string&)> put;
  std::function<QString()> shown;
  // Null where there is nothing to read back with, as for the tool tip. It has to be tested before
  // the call, because calling an empty std::function throws.
  std::function<std::string()> back;
};

TEST_F(ControlTest, InUtf8EveryScriptCrossesWholeBothWays) {
  // Its destructor restores the code page even when a fatal check leaves the test early, so later
  // tests do not run in UTF-8.
  const ScopedCodePage utf8(CodePage::Utf8);
  const Window edit = AddOneLineField();
  const Window multi = Add({.kind = ControlKind::Edit,
                            .id = 311,
                            .style = kStyleMultiLine,
                            .x = 5,
                            .y = 180,
                            .width = 300,
                            .height = 60});
  const Window list =
      Add({.kind = ControlKind::ListBox, .id = 5, .x = 220, .y = 45, .width = 150, .height = 100});
  const Window combo = Add({.kind = ControlKind::ComboBox,
                            .id = 6,
                            .style = kStyleAutoHScroll,
                            .x = 380,
                            .y = 45,
                            .width = 150,
                            .height = 22});
  const Window label =
      Add({.kind = ControlKind::Static, .id = 7, .x = 5, .y = 250, .width = 200, .height = 16});
  const Window button =
      Add({.kind = ControlKind::Button, .id = 8, .x = 300, .y = 5, .width = 60, .height = 22});
  auto* combobox = static_cast<QComboBox*>(Widget(combo));
  const Crossing crossings[] = {
      {"a one-line field", [&](const std::string& t) { SetText(edit, t); },
       [&] { return static_cast<QLineEdit*>(Widget(edit))->text(); },
       [&] { return GetText(edit); }},
      {"a multi-line field's second line",
       [&](const std::string& t) { SetText(multi, "x\r\n" + t); },
       [&] { return static_cast<QPlainTextEdit*>(Widget(multi))->toPlainText().mid(2); },
       [&] { return EditGetLine(multi, 1); }},
      {"a list line", [&](const std::string& t) { ListAdd(list, t); },
       [&] { return List(list)->item(ListCount(list) - 1)->text(); },
       [&] { return ListGetText(list, ListCount(list) - 1); }},
      {"a combo box choice", [&](const std::string& t) { ComboAdd(combo, t); },
       [&] { return combobox->itemText(combobox->count() - 1); },
       [&] { return ComboGetText(combo, ComboCount(combo) - 1); }},
      {"a combo box text", [&](const std::string& t) { SetText(combo, t); },
       [&] { return combobox->currentText(); }, [&] { return GetText(combo); }},
      {"a static text", [&](const std::string& t) { SetText(label, t); },
       [&] { return static_cast<QLabel*>(Widget(label))->text(); }, [&] { return GetText(label); }},
      {"a button", [&](const std::string& t) { SetText(button, t); },
       [&] { return static_cast<QPushButton*>(Widget(button))->text(); },
       [&] { return GetText(button); }},
      {"a tool tip", [&](const std::string& t) { SetToolTip(button, t); },
       [&] { return Widget(button)->toolTip(); }, nullptr},
      {"a window caption", [&](const std::string& t) { SetText(window_, t); },
       [&] { return Frame(window_)->windowTitle(); }, [&] { return GetText(window_); }},
  };
  for (const Crossing& crossing : crossings) {
    for (const char* text : kScripts) {
      // Names both the way and the text, since one failing check could belong to any of the 36
      // pairs of nine ways and four texts.
      SCOPED_TRACE(std::string(crossing.what) + ": " + text);
      crossing.put(text);
      EXPECT_EQ(crossing.shown(), QString::fromUtf8(text));
      if (crossing.back) EXPECT_EQ(crossing.back(), text);
    }
  }
  // Bytes that are no UTF-8 show as U+FFFD and come back as its bytes.
  SetText(edit, "a\377b\303");
  // 0xFF can begin no UTF-8 sequence, and 0xC3 is a lead byte cut off by the end of the text. Each
  // becomes one replacement character, so four bytes give four characters.
  EXPECT_EQ(static_cast<QLineEdit*>(Widget(edit))->text(), QString::fromUtf8("a\uFFFDb\uFFFD"));
  // The way back does not restore the bad bytes: four bytes went in, and eight come out, as U+FFFD
  // takes three bytes each time.
  EXPECT_EQ(GetText(edit), "a\uFFFDb\uFFFD");
  // All the texts above were put in by code, so the parent must have heard of none of them.
  EXPECT_TRUE(Commands().empty()) << DescribeLog(window_);
}

TEST_F(ControlTest, InUtf8WhatACallerTypesComesBackAsUtf8) {
  const ScopedCodePage utf8(CodePage::Utf8);
  const Window edit = AddOneLineField();
  SetFocus(edit);
  TypeCharacters(Widget(edit), QString::fromUtf8("\u4F60\u597D \u043C\u0438\u0440 \U0001F4EC"));
  EXPECT_EQ(GetText(edit), "\u4F60\u597D \u043C\u0438\u0440 \U0001F4EC");
  // Typing, unlike SetText, is reported to the parent. How many reports come is left open here.
  EXPECT_FALSE(Commands().empty());

  const Window multi = Add({.kind = ControlKind::Edit,
                            .id = 311,
                            .style = kStyleMultiLine,
                            .x = 5,
                            .y = 180,
                            .width = 300,
                            .height = 60});
  SetFocus(multi);
  TypeCharacters(Widget(multi), QString::fromUtf8("\u65E5\u672C"));
  // Qt holds the line break as a single newline; GetText gives it to the module as CR LF.
  QTest::keyClick(Widget(multi), Qt::Key_Return);
  TypeCharacters(Widget(multi), QString::fromUtf8("\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"));
  EXPECT_EQ(GetText(multi), "\u65E5\u672C\r\n\u0395\u03BB\u03BB\u03AC\u03B4\u03B1");
  EXPECT_EQ(EditLineCount(multi), 2);
  EXPECT_EQ(EditGetLine(multi, 1), "\u0395\u03BB\u03BB\u03AC\u03B4\u03B1");
}

TEST_F(ControlTest, AUserClickReportsASelectionEvenOfTheSelectedLine) {
  const Window list = GetControl(window_, kList);
  // The list sorts its lines, so they are added in sorted order already, and the rows clicked
  // below match this order.
  for (const char* line : {"one", "three", "two"}) ListAdd(list, line);
  ClickLine(list, 1);
  // The line is selected already, so Qt's signal for a changed selection stays silent. The report
  // has to come from the click itself.
  ClickLine(list, 1);
  ClickLine(list, 2, /*twice=*/true);
  std::vector<int> notes;
  for (const Message& command : Commands()) {
    EXPECT_EQ(command.id, kList);
    notes.push_back(command.notification);
  }
  // The two single clicks and the first click of the double one each report a selection. The
  // second press of the double click adds only kListDoubleClick.
  EXPECT_EQ(notes, (std::vector<int>{kListSelectionChange, kListSelectionChange,
                                     kListSelectionChange, kListDoubleClick}))
      << DescribeLog(window_);
  EXPECT_EQ(ListGetSelection(list), 2);
}

TEST_F(ControlTest, KeysThatMoveTheSelectionReportIt) {
  const Window list = GetControl(window_, kList);
  for (const char* line : {"a", "b", "c"}) ListAdd(list, line);
  // Gives the Down key a line to start from. Being a change by code, it adds no command to the one
  // counted below.
  ListSetSelection(list, 0);
  SetFocus(list);
  QTest::keyClick(List(list), Qt::Key_Down);
  EXPECT_EQ(ListGetSelection(list), 1);
  ASSERT_EQ(Commands().size(), 1u) << DescribeLog(window_);
  EXPECT_EQ(Commands()[0].notification, kListSelectionChange);
}

TEST_F(ControlTest, CodeChangesToAListReportNothing) {
  const Window list = GetControl(window_, kList);
  for (const char* line : {"a", "b", "c", "d"}) ListAdd(list, line);
  // The selection then follows line "c": at 2 now, at 1 once "a" is deleted, and at 2 again after
  // "first" goes in on top. Deleting "c" itself leaves -1.
  ListSetSelection(list, 2);
  EXPECT_EQ(ListGetSelection(list), 2);
  ListDelete(list, 0);  // the selection stays on its line
  EXPECT_EQ(ListGetSelection(list), 1);
  ListInsert(list, 0, "first");
  EXPECT_EQ(ListGetSelection(list), 2);
  ListDelete(list, 2);  // deleting the selected line leaves none selected
  EXPECT_EQ(ListGetSelection(list), -1);
  ListSetSelection(list, 1);
  ListSetSelection(list, 99);
  EXPECT_EQ(ListGetSelection(list), -1);
  EXPECT_TRUE(Commands().empty()) << DescribeLog(window_);
}

TEST_F(ControlTest, AListWithoutNotifyReportsNothing) {
  // Created with no style bits at all, so this list never asked for reports. A click must still
  // select its line.
  const Window list =
      Add({.kind = ControlKind::ListBox, .id = 5, .x = 220, .y = 45, .width = 150, .height = 100});
  ListAdd(list, "only");
  ClickLine(list, 0, /*twice=*/true);
  EXPECT_EQ(ListGetSelection(list), 0);
  EXPECT_TRUE(Commands().empty()) << DescribeLog(window_);
}

// --- Edit fields --------------------------------------------------------------------

TEST_F(ControlTest, MultiLineTextKeepsCrLfLineEnds) {
  // Read-only holds back the person at the keyboard, not the module: SetText has to work on this
  // field all the same.
  const Window edit = Add({.kind = ControlKind::Edit,
                           .id = 1,
                           .style = kStyleMultiLine | kStyleReadOnly | kStyleVScroll,
                           .x = 5,
                           .y = 150,
                           .width = 300,
                           .height = 120});
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // A line end opens a new line even when nothing follows it, so "ends with" and its CR LF make
  // two lines. An empty text still has one, empty line.
  const Case cases[] = {
      {"", {""}},
      {"one line", {"one line"}},
      {"From: a\r\nTo: b\r\n\r\nBody \xe9", {"From: a", "To: b", "", "Body \xe9"}},
      {"ends with\r\n", {"ends with", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetText(edit, c.text);
    EXPECT_EQ(GetText(edit), c.text);
    // The length counts CR and LF separately. The mail text in the third case has 24 bytes, while
    // Qt, with one character for each of its three line ends, holds 21.
    EXPECT_EQ(GetTextLength(edit), std::string(c.text).size());
    // Fatal, because the loop below runs to EditLineCount and would otherwise index past the
    // expected lines.
    ASSERT_EQ(EditLineCount(edit), static_cast<int>(c.lines.size()));
    for (int i = 0; i < EditLineCount(edit); ++i) EXPECT_EQ(EditGetLine(edit, i), c.lines[i]);
  }
  auto* widget = static_cast<QPlainTextEdit*>(Widget(edit));
  EXPECT_TRUE(widget->isReadOnly());
  EXPECT_EQ(widget->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_TRUE(Commands().empty()) << DescribeLog(window_);
}

TEST_F(ControlTest, TypingReportsEachChangeAndSetTextNone) {
  const Window edit = AddOneLineField();
  SetText(edit, "x");
  EXPECT_TRUE(Commands().empty());
  SetFocus(edit);
  QTest::keyClicks(Widget(edit), "abc");
  // The letters land behind the "x", so SetText must leave the cursor at the end and taking the
  // focus must not select the text, or typing would replace it.
  EXPECT_EQ(GetText(edit), "xabc");
  // One report for each of the three keys, and none for the SetText before them.
  ASSERT_EQ(Commands().size(), 3u) << DescribeLog(window_);
  for (const Message& command : Commands()) {
    EXPECT_EQ(command.id, 310);
    EXPECT_EQ(command.notification, kEditChange);
  }
}

TEST_F(ControlTest, AOneLineFieldTakesNoMoreThanItsWidthShowsUnlessItScrolls) {
  const Window narrow = Add({.kind = ControlKind::Edit,
                             .id = 20,
                             .style = kStyleBorder,
                             .x = 5,
                             .y = 150,
                             .width = 60,
                             .height = 22});
  const Window wide = Add({.kind = ControlKind::Edit,
                           .id = 21,
                           .style = kStyleBorder | kStyleAutoHScroll,
                           .x = 5,
                           .y = 180,
                           .width = 60,
                           .height = 22});
  // Forty wide letters are far more than a field of 60 pixels can show.
  const std::string typed(40, 'W');
  for (const Window edit : {narrow, wide}) {
    SetFocus(edit);
    QTest::keyClicks(Widget(edit), QString::fromStdString(typed));
  }
  const auto* field = static_cast<QLineEdit*>(Widget(narrow));
  const std::string kept = GetText(narrow);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), typed.size());
  // How many letters fit depends on the machine's font, so the kept text is measured in the
  // field's own font and not compared with a fixed count.
  EXPECT_LE(field->fontMetrics().horizontalAdvance(QString::fromStdString(kept)),
            field->contentsRect().width());
  EXPECT_EQ(GetText(wide), typed);
  // Code may put in more than shows; typing then only shortens it.
  SetText(narrow, typed);
  EXPECT_EQ(GetText(narrow), typed);
  SetFocus(narrow);
  // End puts the cursor behind the last letter, so Backspace takes one W and leaves 39. That is
  // still wider than the field, so the "a" that follows is refused.
  QTest::keyClick(Widget(narrow), Qt::Key_End);
  QTest::keyClick(Widget(narrow), Qt::Key_Backspace);
  QTest::keyClick(Widget(narrow), Qt::Key_A);
  EXPECT_EQ(GetText(narrow), std::string(39, 'W'));
}

// --- Statics and fonts --------------------------------------------------------------------

TEST_F(ControlTest, StaticsTakeTheirAlignmentAndTextAsGiven) {
  const Window label = Add({.kind = ControlKind::Static,
                            .id = 7,
                            .text = "a & b",
                            .style = kStyleAlignRight,
                            .x = 5,
                            .y = 150,
                            .width = 100,
                            .height = 16});
  EXPECT_EQ(GetText(label), "a & b");
  SetText(label, "total: 3");
  EXPECT_EQ(GetText(label), "total: 3");
  // Reading the alignment as a Qt property needs no cast to QLabel. The mask tests the right-align
  // flag alone and leaves the vertical alignment open.
  EXPECT_TRUE(Widget(label)->property("alignment").value<Qt::Alignment>() & Qt::AlignRight);
}

// Whether 'i', 'W', 'm', '.' and a digit advance alike: a fixed pitch in
// fact, whatever the font file says of its spacing.
bool AdvancesAlike(const QFont& font) {
  // Measures for itself and does not call HasEqualAdvances, which a test below checks against this
  // result.
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QLatin1Char('i'));
  for (const QChar c : QStringLiteral("Wm.7")) {
    if (metrics.horizontalAdvance(c) != width) return false;
  }
  // Widths that are all 0 would be equal as well, but they say nothing about pitch, so they count
  // as a failure.
  return width > 0;
}

TEST_F(ControlTest, TheStockFixedFontIsFixedPitch) {
  const Window list = GetControl(window_, kList);
  SetFont(list, StockFixedFont(), true);
  // Read from the widget, so this also shows that SetFont reached the control.
  const QFont font = Widget(list)->font();
  EXPECT_TRUE(AdvancesAlike(font)) << QFontInfo(font).family().toStdString();
  // Asking again gives the same handle, so a caller may ask as often as it likes without creating
  // new font objects.
  EXPECT_EQ(StockFixedFont(), StockFixedFont());
}

// The machine's preferred monospace font, when a test run names it (a
// private fontconfig file that prefers it): that is the font the run sees.
TEST_F(ControlTest, TheRunSeesTheMonospaceFontItPrefers) {
  const QByteArray expected = qgetenv("ZEB_EXPECT_MONOSPACE");
  // qgetenv returns an empty array both for an unset and for an empty variable, and either one
  // skips the test.
  if (expected.isEmpty()) GTEST_SKIP() << "the machine's own fonts";
  const QFont preferred = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // QFontInfo tells which family Qt really resolved, while QFont::family() would only repeat the
  // one asked for.
  EXPECT_EQ(QFontInfo(preferred).family(), QString::fromUtf8(expected));
  // FixedPitchFont need not be the preferred font. The test asks only that its advances are equal.
  EXPECT_TRUE(AdvancesAlike(FixedPitchFont()));
}

TEST_F(ControlTest, EqualAdvancesTellFixedFromProportionalFonts) {
  struct Case {
    const char* family;
    bool fixed;
  };
  const Case cases[] = {
      {"DejaVu Sans Mono", true}, {"DejaVu Sans", false}, {"DejaVu Serif", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    const QFont font{QString::fromUtf8(c.family)};
    // Qt quietly puts another font in place of a missing one, and the expected pitch would then be
    // checked on the wrong font. The fatal check stops that.
    ASSERT_EQ(QFontInfo(font).family(), QString::fromUtf8(c.family)) << "installed by setup";
    EXPECT_EQ(HasEqualAdvances(font), c.fixed);
    // Holds the helper to the same known fonts, since other tests rely on its answer.
    EXPECT_EQ(AdvancesAlike(font), c.fixed);
  }
}

// Whether the font, or a font Qt falls back to from it, has a glyph for
// every character of the text (glyph 0 is the "missing" box).
bool ShowsEveryCharacter(const QFont& font, const QString& text) {
  // Laying the text out picks fallback fonts as drawing does, so the glyph runs also cover
  // characters that the font itself lacks.
  QTextLayout layout(text, font);
  layout.beginLayout();
  // Glyph runs come from lines that were laid out. Without this one there would be none, and the
  // function would always answer false.
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  for (const QGlyphRun& run : runs) {
    for (const quint32 glyph : run.glyphIndexes()) {
      if (glyph == 0) return false;
    }
  }
  // With no runs the loop has checked nothing, so an empty text counts as not shown.
  return !runs.isEmpty();
}

TEST_F(ControlTest, TheFixedAndPrintingFontsShowCyrillicAndCjk) {
  const Window list = GetControl(window_, kList);
  SetFont(list, StockFixedFont(), false);
  // The first is read back from the list after SetFont, so it is the font the widget really uses
  // and not just the one asked for.
  const QFont fonts[] = {Widget(list)->font(), QApplication::font()};  // fixed, printing
  for (const QFont& font : fonts) {
    for (const char* text : {kScripts[0], kScripts[1], kScripts[2]}) {  // no emoji font here
      SCOPED_TRACE(font.family().toStdString() + ": " + text);
      // The spaces are taken out first, so the answer rests on characters that have a shape of
      // their own.
      EXPECT_TRUE(ShowsEveryCharacter(font, QString::fromUtf8(text).remove(QLatin1Char(' '))));
    }
  }
}

}  // namespace
}  // namespace zeb::ui::qt::toys
