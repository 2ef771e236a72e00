// The headless backend's windows driven as a person and as the module would
// drive them: MDI children created, activated, maximised and destroyed in
// the order and with the messages the window layer promises; the close box
// and its default; lists that sort, keep selection and item data, and
// report only what the user did; edit fields as typed into; buttons and
// popup menus; disabled windows that ignore input; focus; the message queue.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/headless/test_toys.h"
#include "platform/ui/ui.h"

namespace zeb::ui {
namespace {

using toys::MessageLog;
using Names = std::vector<std::string>;

// These ids also stand as plain numbers in the expected log names: "Command(21,1)" is kOrderedList
// and "DrawItem(10,Select,down)" is kOwnerDrawn. Changing a value here means changing those
// strings too.
constexpr int kOwnerDrawn = 10;
constexpr int kPlainButton = 11;
constexpr int kSortedList = 20;
constexpr int kOrderedList = 21;
constexpr int kQuietList = 22;
constexpr int kShortEdit = 30;
constexpr int kWideEdit = 31;
constexpr int kTextEdit = 32;
constexpr int kReadOnlyEdit = 33;
constexpr int kReply = 100;
constexpr int kDelete = 101;

// Passed to Open as the creation parameter. ToyProc compares it in Create, so a window opened with
// another value, such as the default 0, gets no controls.
constexpr std::intptr_t kWithControls = 7;

// The controls differ in one style or another so that tests can compare them: one list sorts and
// two do not, two lists notify and one does not, and the edits differ in scrolling, line count and
// write access.
void CreateControls(Window window) {
  CreateControl(window, {ControlKind::Button, kOwnerDrawn, "", kStyleOwnerDraw, 4, 4, 40, 30});
  CreateControl(window, {ControlKind::Button, kPlainButton, "Send", 0, 50, 4, 60, 24});
  CreateControl(window, {ControlKind::ListBox, kSortedList, "", kStyleSorted | kStyleNotify, 0, 40,
                         200, 100});
  CreateControl(window, {ControlKind::ListBox, kOrderedList, "", kStyleNotify, 0, 150, 200, 100});
  CreateControl(window, {ControlKind::ListBox, kQuietList, "", 0, 0, 260, 200, 100});
  const Window shortEdit =
      CreateControl(window, {ControlKind::Edit, kShortEdit, "", kStyleBorder, 210, 40, 80, 20});
  // The length limit in the typing tests rests on this font: at 8 pixels a character, the 80 pixel
  // field holds ten. The field has no kStyleAutoHScroll, so text that does not fit is refused
  // rather than scrolled.
  SetFont(shortEdit, StockFixedFont(), false);
  CreateControl(window, {ControlKind::Edit, kWideEdit, "", kStyleAutoHScroll, 210, 70, 80, 20});
  CreateControl(window, {ControlKind::Edit, kTextEdit, "", kStyleMultiLine | kStyleAutoVScroll, 210,
                         100, 200, 100});
  CreateControl(window,
                {ControlKind::Edit, kReadOnlyEdit, "fixed", kStyleReadOnly, 210, 210, 80, 20});
}

// Logs before acting, so that a message comes ahead of any that its own handling sends. Create and
// RightButtonDown are answered here; the rest, Close among them, go on to DefaultChildProc, which
// is what lets the close box destroy a toy window.
std::intptr_t ToyProc(Window window, const Message* message) {
  toys::Log(window, message);
  switch (message->kind) {
    case MessageKind::Create:
      // Controls are made while Create is being handled, so they exist once MdiCreate returns and
      // a test can call GetControl straight away.
      if (message->param == kWithControls) CreateControls(window);
      return 0;
    // Builds a new menu for each click and destroys it before returning, which is why the popup
    // test can expect LiveMenus() to be 0 while the record of the popup still holds its items.
    case MessageKind::RightButtonDown: {
      const Menu menu = CreatePopupMenu();
      AppendMenuItem(menu, kReply, "Reply");
      AppendMenuItem(menu, kDelete, "Delete");
      TrackPopupMenu(menu, window, ClientToScreen(window, message->point));
      DestroyMenu(menu);
      return 0;
    }
    default:
      return DefaultChildProc(window, message);
  }
}

// Keeps its window open whatever the close box says.
std::intptr_t StubbornProc(Window window, const Message* message) {
  toys::Log(window, message);
  // Close never reaches DefaultChildProc, so nothing destroys the window. For the same reason a
  // right click here shows no menu, which the popup test relies on.
  return 0;
}

// The classes are registered in the constructor body, after ui_ exists and before a derived
// fixture's members are initialised. ListTest needs that order, since it opens a "Toy" window in a
// member initialiser.
class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() {
    RegisterWindowClass({.name = "Toy", .proc = ToyProc});
    RegisterWindowClass({.name = "Stubborn", .proc = StubbornProc});
  }

  // Leaves position and size unset, so the backend picks the cascade place and three quarters of
  // the client, 600x450 here. Tests that expect "Size(600x450)" depend on it.
  Window Open(const char* title, std::intptr_t param = 0, const char* className = "Toy") {
    return MdiCreate(client_, {.className = className, .title = title, .param = param});
  }

  Window Active() {
    bool maximized = false;
    return MdiGetActive(client_, &maximized);
  }

  bool Maximized() {
    bool maximized = false;
    MdiGetActive(client_, &maximized);
    return maximized;
  }

  // Declaration order matters: client_ is made by calling ui_, so ui_ must come first. Members are
  // destroyed in reverse, so log_ goes first and resets g_log, and a message sent while ui_ is
  // torn down is dropped by Log.
  HeadlessUi ui_;
  Window client_ = ui_.CreateMdiClient(800, 600);
  MessageLog log_;
};

// --- MDI children ---

TEST_F(WindowsTest, CreateSendsCreateThenSizeThenFocusBeforeReturning) {
  // The class is asked for as "toy" though it was registered as "Toy"; the lookup ignores case,
  // and Info below gives back the registered spelling.
  const Window w = MdiCreate(client_, {.className = "toy",
                                       .title = "Mail List",
                                       .x = 10,
                                       .y = 20,
                                       .width = 300,
                                       .height = 200,
                                       .param = 42});
  ASSERT_NE(w, 0u);
  EXPECT_EQ(log_.Of(w), (Names{"Create(42)", "Size(300x200)", "SetFocus"}));
  const auto info = ui_.Info(w);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->className, "Toy");  // as registered
  EXPECT_EQ(info->title, "Mail List");
  EXPECT_TRUE(info->active);
  EXPECT_EQ(Active(), w);
  EXPECT_EQ(GetFocus(), w);
  EXPECT_EQ(GetParent(w), client_);
  EXPECT_EQ(ui_.FindWindow("TOY"), w);
  EXPECT_EQ(ui_.FindWindowByTitle("Mail List"), w);
  // A child adds no border or caption offset: client point (1, 2) in a window placed at (10, 20)
  // lies at the client origin plus (11, 22).
  const Point screen = ClientToScreen(w, {1, 2});
  EXPECT_EQ(screen.x, kMdiClientOrigin.x + 10 + 1);
  EXPECT_EQ(screen.y, kMdiClientOrigin.y + 20 + 2);
}

TEST_F(WindowsTest, UnknownClassCreatesNothing) {
  EXPECT_EQ(Open("x", 0, "NoSuchClass"), 0u);
  EXPECT_TRUE(ui_.MdiChildren(client_).empty());
  EXPECT_FALSE(RegisterWindowClass({.name = "TOY", .proc = ToyProc}));  // names ignore case
  // Unregistering ignores case as well. It succeeds here because the test has no toy window open,
  // and afterwards the same Open call that works in other tests returns 0.
  EXPECT_TRUE(UnregisterWindowClass("toy"));
  EXPECT_EQ(Open("x"), 0u);
}

TEST_F(WindowsTest, DefaultPlacesCascadeAtThreeQuartersOfTheClient) {
  std::vector<Window> windows;
  for (int i = 0; i < 9; ++i) windows.push_back(Open("w"));
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const Rect rect = ui_.Info(windows[i])->rect;
    // The offset starts over after eight windows: the eighth (i = 7) stands at seven steps, and
    // the ninth (i = 8) is back at the corner because 8 % 8 is 0.
    EXPECT_EQ(rect.left, kCascadeStep * (i % 8));
    EXPECT_EQ(rect.top, kCascadeStep * (i % 8));
    EXPECT_EQ(rect.width(), 600);
    EXPECT_EQ(rect.height(), 450);
  }
  // The children are listed in the order they were created, although the last one opened is the
  // active one.
  EXPECT_EQ(ui_.MdiChildren(client_), windows);
}

TEST_F(WindowsTest, ActivateGivesTheFocusOnce) {
  const Window a = Open("a");
  const Window b = Open("b");
  EXPECT_EQ(Active(), b);
  log_.Clear();
  MdiActivate(client_, a);
  // Activating the child that is already active sends nothing, so the log holds one SetFocus, not
  // two.
  MdiActivate(client_, a);
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(log_.All(), (Names{std::to_string(a) + ":SetFocus"}));
}

TEST_F(WindowsTest, MaximisedStaysWithWhicheverChildIsActive) {
  const Window a = Open("a");
  const Window b = Open("b");
  log_.Clear();
  MdiMaximize(client_, b);
  // b was already active, so maximising it changes its size only and sends no SetFocus.
  EXPECT_EQ(log_.All(), (Names{std::to_string(b) + ":Size(800x600)"}));
  EXPECT_TRUE(Maximized());
  EXPECT_EQ(GetClientRect(b).width(), 800);

  log_.Clear();
  MdiActivate(client_, a);
  // The order is part of the promise: the child losing the state is restored to 600x450 first,
  // then the new one fills the client, and only then does it get the focus.
  EXPECT_EQ(log_.All(),
            (Names{std::to_string(b) + ":Size(600x450)", std::to_string(a) + ":Size(800x600)",
                   std::to_string(a) + ":SetFocus"}));
  EXPECT_TRUE(ui_.Info(a)->maximized);
  EXPECT_FALSE(ui_.Info(b)->maximized);

  log_.Clear();
  const Window c = Open("c");  // born maximised
  EXPECT_EQ(log_.Of(c), (Names{"Create(0)", "Size(800x600)", "SetFocus"}));
  EXPECT_EQ(log_.Of(a), (Names{"Size(600x450)"}));

  log_.Clear();
  // Only the maximised child follows the client's size; a and b keep their restored size and hear
  // nothing.
  ui_.ResizeMdiClient(client_, 640, 480);
  EXPECT_EQ(log_.All(), (Names{std::to_string(c) + ":Size(640x480)"}));

  // c is active, so its removal hands the maximised state to another child, and so does a's, until
  // b alone holds it. With the last child gone there is nothing to be maximised, and the state
  // reads false.
  MdiDestroy(client_, c);
  MdiDestroy(client_, a);
  EXPECT_TRUE(Maximized());
  MdiDestroy(client_, b);
  EXPECT_EQ(Active(), 0u);
  EXPECT_FALSE(Maximized());
}

TEST_F(WindowsTest, DestroyActivatesThePreviouslyActiveChild) {
  const Window a = Open("a");
  const Window b = Open("b");
  const Window c = Open("c");
  MdiActivate(client_, a);  // activation order now b, c, a
  log_.Clear();
  MdiDestroy(client_, a);
  EXPECT_EQ(Active(), c);
  // Only the successor logs anything. The destroyed window gets no message of its own, so a
  // procedure cannot count on one for cleaning up.
  EXPECT_EQ(log_.All(), (Names{std::to_string(c) + ":SetFocus"}));
  log_.Clear();
  MdiDestroy(client_, b);  // not the active one: nothing moves
  EXPECT_EQ(Active(), c);
  EXPECT_TRUE(log_.All().empty());
  EXPECT_EQ(ui_.MdiChildren(client_), (std::vector<Window>{c}));
}

TEST_F(WindowsTest, DestroyedHandlesAreInvalidAndNeverReused) {
  const Window w = Open("w", kWithControls);
  const Window list = GetControl(w, kSortedList);
  ASSERT_NE(list, 0u);
  // insert(...).second is false for a value already in the set, so each later insert fails the
  // test if a handle of a client, window, control or menu comes round again.
  std::set<Window> seen{client_, w, list};
  MdiDestroy(client_, w);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(IsWindow(list));
  EXPECT_EQ(ListAdd(list, "x"), -1);  // calls on it do nothing
  EXPECT_EQ(GetText(w), "");
  for (int i = 0; i < 5; ++i) {
    const Window again = Open("again", kWithControls);
    EXPECT_TRUE(seen.insert(again).second);
    for (const ControlInfo& control : ui_.Controls(again)) {
      EXPECT_TRUE(seen.insert(control.handle).second);
    }
    EXPECT_TRUE(seen.insert(CreatePopupMenu()).second);
  }
}

TEST_F(WindowsTest, CloseBoxClosesThroughTheDefaultProcedure) {
  const Window toy = Open("toy");
  const Window stubborn = Open("stubborn", 0, "Stubborn");
  // True means the press was delivered, not that the window closed: the stubborn window logs Close
  // and stays open.
  EXPECT_TRUE(ui_.PressCloseBox(stubborn));
  EXPECT_TRUE(IsWindow(stubborn));
  EXPECT_EQ(log_.Of(stubborn).back(), "Close");
  EXPECT_TRUE(ui_.PressCloseBox(toy));
  EXPECT_FALSE(IsWindow(toy));
  SendClose(stubborn);
  EXPECT_TRUE(IsWindow(stubborn));
  const std::string transcript = ui_.TranscriptText();
  EXPECT_NE(transcript.find("opened window 'toy' (Toy)"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("closed window 'toy' (Toy)"), std::string::npos) << transcript;
}

// --- Lists ---

class ListTest : public WindowsTest {
 protected:
  // Initialised in this order: the lists are looked up inside window_, so window_ must be declared
  // before them.
  Window window_ = Open("lists", kWithControls);
  Window sorted_ = GetControl(window_, kSortedList);
  Window ordered_ = GetControl(window_, kOrderedList);
  Window quiet_ = GetControl(window_, kQuietList);

  Names Lines(Window list) {
    Names lines;
    for (int i = 0; i < ListCount(list); ++i) lines.push_back(ListGetText(list, i));
    return lines;
  }
};

TEST_F(ListTest, SortedListsIgnoreCaseAndPlaceEqualsAfter) {
  struct Case {
    const char* text;
    int index;
  };
  // Each index depends on the lines before it. "beta" lands between "Alpha" and "zeta" at 1;
  // "ALPHA" equals "Alpha", goes after it at 1 and pushes "beta" to 2; the empty text sorts first;
  // "Zeta" then follows "zeta" at 5.
  const Case cases[] = {{"zeta", 0}, {"Alpha", 0}, {"beta", 1}, {"ALPHA", 1}, {"", 0}, {"Zeta", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ListAdd(sorted_, c.text), c.index);
  }
  EXPECT_EQ(Lines(sorted_), (Names{"", "Alpha", "ALPHA", "beta", "zeta", "Zeta"}));
  EXPECT_EQ(ListInsert(sorted_, 0, "zzz"), 0);  // an index is taken as given
  // The list holds seven lines by now, so index 8 lies beyond even the place after the last line
  // and is refused with -1.
  EXPECT_EQ(ListInsert(sorted_, 8, "past the end"), -1);
}

TEST_F(ListTest, SelectionAndItemDataStayWithTheirLine) {
  for (const char* text : {"one", "two", "three"}) ListAdd(ordered_, text);
  for (int i = 0; i < 3; ++i) ListSetItemData(ordered_, i, 100 + i);
  ListSetSelection(ordered_, 1);
  // Inserting above the selected line moves the selection with it: "two" goes from index 1 to 2
  // and keeps its data 101, while the new line starts with data 0.
  EXPECT_EQ(ListInsert(ordered_, 0, "zero"), 0);
  EXPECT_EQ(ListGetSelection(ordered_), 2);
  EXPECT_EQ(ListGetText(ordered_, 2), "two");
  EXPECT_EQ(ListGetItemData(ordered_, 2), 101);
  EXPECT_EQ(ListGetItemData(ordered_, 0), 0);
  ListDelete(ordered_, 0);
  EXPECT_EQ(ListGetSelection(ordered_), 1);
  // "two" is the selected line, so deleting it leaves no selection rather than passing it to a
  // neighbour. "three" moves up to index 1 with its data 102.
  ListDelete(ordered_, 1);
  EXPECT_EQ(ListGetSelection(ordered_), -1);
  EXPECT_EQ(Lines(ordered_), (Names{"one", "three"}));
  EXPECT_EQ(ListGetItemData(ordered_, 1), 102);
  ListSetSelection(ordered_, 5);
  EXPECT_EQ(ListGetSelection(ordered_), -1);
  ListReset(ordered_);
  EXPECT_EQ(ListCount(ordered_), 0);
  EXPECT_EQ(ListGetText(ordered_, 0), "");
}

TEST_F(ListTest, OnlyTheUsersChoicesAreReported) {
  for (const char* text : {"a", "b"}) {
    ListAdd(ordered_, text);
    ListAdd(quiet_, text);
  }
  log_.Clear();
  ListSetSelection(ordered_, 1);
  EXPECT_TRUE(log_.All().empty());

  EXPECT_TRUE(ui_.SelectLine(window_, kOrderedList, 0));
  EXPECT_TRUE(ui_.SelectLine(window_, kOrderedList, 0));
  EXPECT_TRUE(ui_.DoubleClickLine(window_, kOrderedList, 1));
  EXPECT_TRUE(ui_.SelectLine(window_, kQuietList, 1));
  EXPECT_TRUE(ui_.DoubleClickLine(window_, kQuietList, 0));
  EXPECT_EQ(log_.Of(window_),
            (Names{"Command(21,1)", "Command(21,1)", "Command(21,1)", "Command(21,2)"}));
  EXPECT_EQ(ListGetSelection(ordered_), 1);
  EXPECT_EQ(ListGetSelection(quiet_), 0);

  const auto info = ui_.Control(window_, kOrderedList);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, ControlKind::ListBox);
  EXPECT_EQ(info->lines.size(), 2u);
  EXPECT_EQ(info->selection, 1);
  // The backend reports a mistaken test step as a test failure; this macro expects that failure
  // and checks its text. With two lines, 2 is the first index that does not exist.
  EXPECT_NONFATAL_FAILURE(ui_.SelectLine(window_, kOrderedList, 2), "has no line 2");
}

TEST_F(ListTest, RedrawSwitchIsRecorded) {
  SetRedraw(sorted_, false);
  EXPECT_FALSE(ui_.Control(sorted_)->redraw);
  SetRedraw(sorted_, true);
  EXPECT_TRUE(ui_.Control(sorted_)->redraw);
}

// --- Edit fields ---

TEST_F(WindowsTest, EditFieldsTakeWhatAPersonCouldType) {
  const Window w = Open("edits", kWithControls);
  struct Case {
    int id;
    const char* typed;
    const char* text;
    bool changed;
  };
  // The cases run in order on one window and build on each other: "more" finds the short field
  // already full, and "\n!" adds only "!" to the line typed before it, since a one-line field
  // drops the line break. The multi-line field stores each "\n" as "\r\n".
  const Case cases[] = {
      {kShortEdit, "abcdefghijKLM", "abcdefghij", true},  // 80 pixels of 8-pixel characters
      {kShortEdit, "more", "abcdefghij", false},
      {kWideEdit, "a line longer than the field shows", "a line longer than the field shows", true},
      {kWideEdit, "\n!", "a line longer than the field shows!", true},
      {kTextEdit, "Dear Sam,\n\nYes.", "Dear Sam,\r\n\r\nYes.", true},
      {kReadOnlyEdit, "x", "fixed", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    log_.Clear();
    // Type returns false only for the read-only field. Typing "more" into the full field still
    // returns true, though no text is added and no change is reported.
    EXPECT_EQ(ui_.Type(w, c.id, c.typed), c.id != kReadOnlyEdit);
    EXPECT_EQ(GetText(GetControl(w, c.id)), c.text);
    // One call to Type gives at most one change notification (3), however many characters went in.
    EXPECT_EQ(log_.Of(w), c.changed ? Names{"Command(" + std::to_string(c.id) + ",3)"} : Names{});
  }
  const Window text = GetControl(w, kTextEdit);
  EXPECT_EQ(EditLineCount(text), 3);
  EXPECT_EQ(EditGetLine(text, 0), "Dear Sam,");
  EXPECT_EQ(EditGetLine(text, 1), "");
  EXPECT_EQ(EditGetLine(text, 2), "Yes.");
  EXPECT_EQ(EditGetLine(text, 3), "");
  // Each line break counts as two: 9 for "Dear Sam,", 2, 2, and 4 for "Yes." make 17.
  EXPECT_EQ(GetTextLength(text), 17u);

  log_.Clear();
  SetText(text, "");
  // An empty field still counts as one line. SetText is a change made by code, so it adds nothing
  // to the log; the one entry expected below comes from ReplaceText.
  EXPECT_EQ(EditLineCount(text), 1);
  EXPECT_TRUE(ui_.ReplaceText(w, kShortEdit, "new"));
  EXPECT_EQ(GetText(GetControl(w, kShortEdit)), "new");
  EXPECT_EQ(log_.Of(w), (Names{"Command(30,3)"}));
}

TEST_F(WindowsTest, InUtf8TypingCountsWholeCharacters) {
  // Holds for the rest of this test and is set before any typing, since the code page decides what
  // counts as one character.
  const ScopedCodePage utf8(CodePage::Utf8);
  const Window w = Open("edits", kWithControls);
  // Twelve characters of three bytes each, 36 bytes in all. The field takes ten characters, hence
  // the first 30 bytes expected below.
  const std::string cjk12 =
      "\u4F60\u597D\u4E16\u754C\u4F60\u597D\u4E16\u754C\u4F60\u597D\u4E16\u754C";
  struct Case {
    int id;
    const char* typed;
    std::string text;  // what the field holds after it
  };
  const Case cases[] = {
      // 80 pixels of 8-pixel characters: ten characters, never part of one.
      {kShortEdit, cjk12.c_str(), cjk12.substr(0, 30)},
      {kShortEdit, "x", cjk12.substr(0, 30)},
      {kWideEdit, "\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F4EC",
       "\u041F\u0440\u0438\u0432\u0435\u0442 \U0001F4EC"},
      {kTextEdit, "\u65E5\u672C\n\u0395\u03BB\u03BB\u03AC\u03B4\u03B1",
       "\u65E5\u672C\r\n\u0395\u03BB\u03BB\u03AC\u03B4\u03B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_TRUE(ui_.Type(w, c.id, c.typed));
    EXPECT_EQ(GetText(GetControl(w, c.id)), c.text);
  }
  const Window text = GetControl(w, kTextEdit);
  EXPECT_EQ(EditLineCount(text), 2);
  EXPECT_EQ(EditGetLine(text, 0), "\u65E5\u672C");
  EXPECT_EQ(EditGetLine(text, 1), "\u0395\u03BB\u03BB\u03AC\u03B4\u03B1");

  // A byte that is no UTF-8 is one character, kept as it came.
  EXPECT_TRUE(ui_.ReplaceText(w, kShortEdit, "abcdefgh\xFF\u00E9z"));
  // Eight letters, the stray byte and the two-byte é fill the ten places, so the "z" is dropped.
  EXPECT_EQ(GetText(GetControl(w, kShortEdit)), "abcdefgh\xFF\u00E9");
}

// Sets no code page and so runs under the default one. Here the limit may cut through a character,
// unlike in the UTF-8 test.
TEST_F(WindowsTest, InWindows1252EachByteIsACharacter) {
  const Window w = Open("edits", kWithControls);
  // The same ten-character field takes ten bytes: three characters and a third of a fourth.
  EXPECT_TRUE(ui_.Type(w, kShortEdit, "\u4F60\u597D\u4E16\u754C"));
  EXPECT_EQ(GetText(GetControl(w, kShortEdit)), std::string("\u4F60\u597D\u4E16\u754C", 10));
}

// --- Buttons, menus and disabled windows ---

TEST_F(WindowsTest, ButtonClicksDrawTheFaceDownAndUpThenCommand) {
  const Window w = Open("buttons", kWithControls);
  // Finishes the drawing due from opening the window before the log is cleared, so that the
  // DrawItem entries below come from the press alone.
  ui_.PaintPending();
  log_.Clear();
  EXPECT_TRUE(ui_.PressButton(w, kOwnerDrawn));
  EXPECT_TRUE(ui_.PressButton(w, kPlainButton));
  // Only the owner-drawn button asks its window to draw the face. Its command follows after the
  // face is up again; the plain button sends just the command.
  EXPECT_EQ(log_.Of(w), (Names{"DrawItem(10,Select,down)", "DrawItem(10,Select,up)",
                               "Command(10,0)", "Command(11,0)"}));
  EXPECT_NONFATAL_FAILURE(ui_.PressButton(w, 99), "has no control 99");
}

TEST_F(WindowsTest, PopupChoiceReachesTheOwnerAsACommand) {
  const Window w = Open("popup");
  log_.Clear();
  // The backend right-clicks at the point, ToyProc answers by showing its menu, and the choice is
  // made inside TrackPopupMenu. That is why the log shows the click before the command.
  EXPECT_TRUE(ui_.ChoosePopupItem(w, {30, 40}, kDelete));
  EXPECT_EQ(log_.Of(w), (Names{"RightButtonDown(30,40)", "Command(101,0)"}));
  ASSERT_EQ(ui_.Popups().size(), 1u);
  const PopupRecord& popup = ui_.Popups()[0];
  EXPECT_EQ(popup.owner, w);
  EXPECT_EQ(popup.screen.x, ClientToScreen(w, {30, 40}).x);
  EXPECT_EQ(popup.screen.y, ClientToScreen(w, {30, 40}).y);
  ASSERT_EQ(popup.items.size(), 2u);
  EXPECT_EQ(popup.items[0], (std::pair<int, std::string>{kReply, "Reply"}));
  EXPECT_EQ(popup.chosen, kDelete);
  EXPECT_EQ(ui_.LiveMenus(), 0);

  log_.Clear();
  EXPECT_TRUE(ui_.RightClick(w, {1, 1}));
  // A right click with no choice made still records the popup, with 0 as the chosen item, and
  // sends no Command.
  EXPECT_EQ(ui_.Popups().back().chosen, 0);
  EXPECT_EQ(log_.Of(w), (Names{"RightButtonDown(1,1)"}));

  EXPECT_NONFATAL_FAILURE(ui_.ChoosePopupItem(w, {1, 1}, 555), "has no item 555");
  // StubbornProc ignores the right click, which gives a different failure from a menu that lacks
  // the item.
  const Window stubborn = Open("no menu", 0, "Stubborn");
  EXPECT_NONFATAL_FAILURE(ui_.ChoosePopupItem(stubborn, {1, 1}, kReply), "showed no popup menu");
}

TEST_F(WindowsTest, DisabledWindowsIgnoreInputButNotCode) {
  const Window w = Open("disabled", kWithControls);
  ListAdd(GetControl(w, kOrderedList), "line");
  struct Case {
    const char* what;
    Window disable;  // the control, or the window itself
  };
  // The control differs for each action, so 0 stands for it here and is replaced by the real
  // handle inside the loop.
  const Case cases[] = {{"the window", w}, {"the control", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::pair<const char*, std::function<bool()>>> actions = {
        {"press", [&] { return ui_.PressButton(w, kPlainButton); }},
        {"select", [&] { return ui_.SelectLine(w, kOrderedList, 0); }},
        {"type", [&] { return ui_.Type(w, kWideEdit, "x"); }},
    };
    for (const auto& [name, act] : actions) {
      SCOPED_TRACE(name);
      // name is a plain character pointer, so one side is made a std::string to compare the text
      // and not the addresses.
      const Window control = name == std::string("press")    ? GetControl(w, kPlainButton)
                             : name == std::string("select") ? GetControl(w, kOrderedList)
                                                             : GetControl(w, kWideEdit);
      const Window target = c.disable == 0 ? control : c.disable;
      EnableWindow(target, false);
      log_.Clear();
      EXPECT_FALSE(act());
      EXPECT_TRUE(log_.All().empty());
      // takesInput is false in both cases: a control whose window is disabled takes no input even
      // though its own switch is on.
      EXPECT_FALSE(ui_.Control(control)->takesInput);
      EnableWindow(target, true);
      // The same action must work once the target is enabled again, which shows that the refusal
      // came from the disabling and not from the action itself.
      EXPECT_TRUE(act());
      EXPECT_FALSE(log_.All().empty());
    }
  }
  EnableWindow(w, false);
  EXPECT_FALSE(IsWindowEnabled(w));
  // IsWindowEnabled tells only the window's own switch, so the button still reads as enabled
  // inside a disabled window.
  EXPECT_TRUE(IsWindowEnabled(GetControl(w, kPlainButton)));
  log_.Clear();
  EXPECT_FALSE(ui_.RightClick(w, {1, 1}));
  EXPECT_FALSE(ui_.PressCloseBox(w));
  EXPECT_FALSE(ui_.Focus(w));
  EXPECT_TRUE(log_.All().empty());
  EXPECT_EQ(SendCommand(w, kPlainButton), 0);
  SendClose(w);  // code still reaches it, and the default closes it
  EXPECT_EQ(log_.Of(w), (Names{"Command(11,0)", "Close"}));
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowsTest, FocusOnAControlActivatesItsWindow) {
  const Window a = Open("a", kWithControls);
  const Window b = Open("b");
  const Window edit = GetControl(a, kWideEdit);
  log_.Clear();
  EXPECT_TRUE(ui_.Focus(edit));
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_TRUE(ui_.Control(edit)->focused);
  // The activation gives a its SetFocus before the focus ends on the edit. The edit's own focus
  // leaves no entry, because only window procedures write to the log.
  EXPECT_EQ(log_.All(), (Names{std::to_string(a) + ":SetFocus"}));
  EXPECT_TRUE(ui_.Focus(b));
  EXPECT_EQ(GetFocus(), b);
  SetFocus(edit);
  EXPECT_EQ(GetFocus(), edit);
  MdiDestroy(client_, a);
  // The edit goes with its window, so the focus cannot stay there and returns to the remaining
  // child.
  EXPECT_EQ(GetFocus(), b);
}

// --- The message queue ---

TEST_F(WindowsTest, PostedMessagesWaitInOrderUntilDispatched) {
  const Window w = Open("queue");
  log_.Clear();
  ui_.PostCommand(w, 1);
  ui_.PostCommand(w, 2, kListDoubleClick);
  EXPECT_EQ(ui_.QueuedMessages(), 2u);
  EXPECT_TRUE(log_.All().empty());
  QueuedMessage queued;
  // PeekMessage takes the message off the queue and returns false once it is empty, which ends the
  // loop and leaves QueuedMessages() at 0.
  while (PeekMessage(&queued)) {
    EXPECT_FALSE(IsDialogMessage(w, queued));  // no dialog
    DispatchMessage(queued);
  }
  EXPECT_EQ(log_.Of(w), (Names{"Command(1,0)", "Command(2,2)"}));
  EXPECT_EQ(ui_.QueuedMessages(), 0u);
}

}  // namespace
}  // namespace zeb::ui
