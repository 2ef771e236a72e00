// The headless backend's keyboard, combo boxes and tooltips as a person
// meets them: a window's shortcuts before a list's own keys, a list that
// wants keys hearing of Enter and Delete, a combo box typed into or set
// from its choices.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/headless/headless_ui.h"
#include "platform/ui/ui.h"

namespace zeb::ui {
namespace {

constexpr int kKeyList = 1;
constexpr int kPlainList = 2;
constexpr int kField = 3;
constexpr int kTo = 4;
// These two are command ids carried by shortcuts, not controls. They differ from the control ids
// above, so a record shows whether a key went to a shortcut or to a list.
constexpr int kReply = 11;
constexpr int kDeleteMark = 303;

// One Command message as the window procedure received it. The defaulted comparison lets a test
// compare whole vectors, and so check order and count as well as content.
struct Heard {
  Window window;
  int id;
  int notification;
  std::intptr_t param;
  bool operator==(const Heard&) const = default;
};
// The window procedure is a plain function without access to the fixture, so the fixture lends it
// its vector through this pointer. It is null while no fixture is alive.
std::vector<Heard>* g_heard = nullptr;

std::intptr_t Proc(Window window, const Message* message) {
  if (message->kind == MessageKind::Create) {
    // The two lists differ in kStyleWantKeys, the one style PressKey looks at, so the second
    // serves as the counterexample.
    CreateControl(window, {ControlKind::ListBox, kKeyList, "", kStyleNotify | kStyleWantKeys, 0,
                           50, 100, 100});
    CreateControl(window, {ControlKind::ListBox, kPlainList, "", kStyleNotify, 110, 50, 100, 100});
    CreateControl(window, {ControlKind::Edit, kField, "", kStyleMultiLine, 0, 160, 200, 80});
    CreateControl(window, {ControlKind::ComboBox, kTo, "", kStyleBorder | kStyleAutoHScroll, 0, 0,
                           200, 25});
  }
  // The null test covers commands that arrive while the fixture is torn down, when there is no
  // longer a vector to write to.
  if (message->kind == MessageKind::Command && g_heard != nullptr) {
    g_heard->push_back({window, message->id, message->notification, message->param});
  }
  return DefaultChildProc(window, message);
}

class KeysTest : public ::testing::Test {
 protected:
  // The window class has to be registered before MdiCreate names it. Both children share one
  // procedure, and the window handle in each record tells them apart.
  KeysTest() {
    g_heard = &heard_;
    RegisterWindowClass({.name = "Keys", .proc = Proc});
    first_ = MdiCreate(client_, {.className = "Keys", .title = "first"});
    second_ = MdiCreate(client_, {.className = "Keys", .title = "second"});
    // Drops whatever the children reported while they were created, so each test starts from an
    // empty record.
    heard_.clear();
  }
  // Members are destroyed in reverse order, heard_ before ui_. Clearing the pointer first keeps a
  // late message from reaching a dead vector.
  ~KeysTest() override { g_heard = nullptr; }

  // Hands over the record and leaves it empty, so each check covers only what happened since the
  // last one.
  std::vector<Heard> Take() { return std::exchange(heard_, {}); }

  HeadlessUi ui_;
  // Built from ui_, so it must stay declared after it.
  Window client_ = ui_.CreateMdiClient();
  Window first_ = 0;
  Window second_ = 0;
  std::vector<Heard> heard_;
};

TEST_F(KeysTest, AWindowsShortcutsComeBeforeAListsKeys) {
  // Delete is both a shortcut here and a key the first list would take, which is what puts the
  // order of the two to the test.
  const Accelerator shortcuts[] = {{'R', kModifierCtrl, kReply}, {kKeyDelete, 0, kDeleteMark}};
  SetAccelerators(first_, shortcuts, 2);
  const Window keyList = GetControl(first_, kKeyList);

  EXPECT_TRUE(ui_.PressKey(keyList, kKeyDelete));
  // A shortcut works from any control of its window, even an edit field that takes no list keys.
  EXPECT_TRUE(ui_.PressKey(GetControl(first_, kField), 'R', kModifierCtrl));
  // No shortcut has Enter, so it falls through to the list and arrives as kListKey with the key as
  // param.
  EXPECT_TRUE(ui_.PressKey(keyList, kKeyEnter));
  EXPECT_EQ(Take(), (std::vector<Heard>{{first_, kDeleteMark, kNotifyNone, 0},
                                        {first_, kReply, kNotifyNone, 0},
                                        {first_, kKeyList, kListKey, kKeyEnter}}));

  // Not the shortcut's modifiers, a list that wants no keys, another window.
  EXPECT_FALSE(ui_.PressKey(GetControl(first_, kField), 'R'));
  EXPECT_FALSE(ui_.PressKey(GetControl(first_, kPlainList), kKeyEnter));
  // The second window was given no shortcuts, so the same Delete now reaches its list.
  EXPECT_TRUE(ui_.PressKey(GetControl(second_, kKeyList), kKeyDelete));
  EXPECT_EQ(Take(), (std::vector<Heard>{{second_, kKeyList, kListKey, kKeyDelete}}));

  // Disabling the window also stops keys pressed in its controls, but its shortcut table stays in
  // place.
  EnableWindow(first_, false);
  EXPECT_FALSE(ui_.PressKey(keyList, kKeyDelete));
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(ui_.Info(first_)->accelerators.size(), 2u);
}

TEST_F(KeysTest, AComboBoxIsTypedIntoOrSetFromItsChoices) {
  const Window to = GetControl(first_, kTo);
  EXPECT_EQ(ComboAdd(to, "ann@example.org"), 0);
  EXPECT_EQ(ComboAdd(to, "Bob <bob@example.org>"), 1);
  EXPECT_EQ(ComboCount(to), 2);
  EXPECT_EQ(ComboGetText(to, 1), "Bob <bob@example.org>");
  EXPECT_EQ(ComboGetText(to, 2), "");
  EXPECT_EQ(GetText(to), "") << "choices leave the text alone";

  EXPECT_TRUE(ui_.ChooseComboEntry(first_, kTo, 1));
  EXPECT_EQ(GetText(to), "Bob <bob@example.org>");
  EXPECT_TRUE(ui_.ReplaceText(first_, kTo, "cy@"));
  EXPECT_TRUE(ui_.Type(first_, kTo, "example.net"));
  EXPECT_EQ(GetText(to), "cy@example.net");
  // One record for each action: the choice, the replacement and the typing. The eleven typed
  // characters count as a single change.
  EXPECT_EQ(Take(), (std::vector<Heard>{{first_, kTo, kEditChange, 0},
                                        {first_, kTo, kEditChange, 0},
                                        {first_, kTo, kEditChange, 0}}));
  SetText(to, "by code");
  EXPECT_EQ(GetText(to), "by code");
  EXPECT_TRUE(Take().empty()) << "code reports nothing";
}

// Needs no fixture, since the text depends on the key and modifiers alone. The ids are 0 because
// they do not show in it.
TEST(AcceleratorText, NamesTheKeyAsMenusShowIt) {
  const std::pair<Accelerator, const char*> cases[] = {
      {{'R', kModifierCtrl, 0}, "Ctrl+R"},
      {{kKeyDelete, 0, 0}, "Del"},
      {{kKeyPageUp, kModifierCtrl, 0}, "Ctrl+PgUp"},
      {{kKeyPageDown, kModifierCtrl | kModifierShift, 0}, "Ctrl+Shift+PgDown"},
      {{kKeyEnter, kModifierAlt, 0}, "Alt+Enter"},
  };
  for (const auto& [accelerator, text] : cases) EXPECT_EQ(AcceleratorText(accelerator), text);
}

TEST_F(KeysTest, TooltipsAreKept) {
  SetToolTip(GetControl(first_, kField), "Write here");
  EXPECT_EQ(ui_.Control(first_, kField)->toolTip, "Write here");
}

}  // namespace
}  // namespace zeb::ui
