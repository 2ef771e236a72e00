// Controls that explain themselves, with both real modules linked through
// the test hosts on the headless window layer: every button of the six
// windows carries as its tooltip its popup item's text without the '&',
// with the shortcut when there is one; every dialog opens with the focus in
// its first field and lets Tab walk its controls in the order they stand,
// its default button the one the resource names.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ui/resources.h"
#include "platform/ui/ui.h"
#include "resources/zebterm_resources.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using testing::LinkedSite;
using ui::Window;

using namespace terminal::commands;

// What a tooltip says for a popup item: "&Reply to current mail\tCtrl+R"
// reads "Reply to current mail (Ctrl+R)".
std::string TooltipFor(const std::string& item) {
  const std::size_t tab = item.find('\t');
  std::string caption;
  for (const char c : item.substr(0, tab)) {
    if (c != '&') caption += c;
  }
  return tab == std::string::npos ? caption : caption + " (" + item.substr(tab + 1) + ")";
}

class WindowControlsTest : public ::testing::Test {
 protected:
  WindowControlsTest() {
    site_.server().WriteRegister(100);
    site_.server().Deliver(42, "AAAA0001", "From: ann@example.org\nSubject: one\n\nbody\n",
                           "Ann  one");
    site_.Open();
  }
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  bool Press(Window window, int id) {
    const bool pressed = site_.ui().PressButton(window, id);
    site_.Run();
    return pressed;
  }
  // The six windows open, by class.
  std::map<std::string, Window> OpenAllSix() {
    Press(site_.OptionWindow(), kOpenFolder);
    Press(site_.MailListWindow(), kRead);
    Press(site_.MailListWindow(), kCompose);
    Press(site_.OptionWindow(), kEditSignature);
    Press(site_.OptionWindow(), kEditAddressBook);
    std::map<std::string, Window> windows;
    for (const char* name :
         {"Option", "MailList", "MailRead", "MailCompose", "Signature", "AddressBook"}) {
      windows[name] = site_.ui().FindWindow(name);
    }
    return windows;
  }

  LinkedSite site_;
};

TEST_F(WindowControlsTest, EveryButtonOfTheSixWindowsSaysWhatItDoes) {
  for (const auto& [name, window] : OpenAllSix()) {
    SCOPED_TRACE(name);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(site_.ui().RightClick(window, {400, 20}));
    std::map<int, std::string> items;
    for (const auto& [id, text] : site_.ui().Popups().back().items) items[id] = text;
    int buttons = 0;
    for (const ui::ControlInfo& control : site_.ui().Controls(window)) {
      if (control.kind != ui::ControlKind::Button) continue;
      SCOPED_TRACE(control.id);
      ++buttons;
      if (control.id == kSignatureSwitch) {  // a switch, not a menu command
        EXPECT_EQ(control.toolTip, "Switch the signature on or off");
        continue;
      }
      ASSERT_TRUE(items.contains(control.id)) << "every button is in the popup menu too";
      EXPECT_EQ(control.toolTip, TooltipFor(items[control.id]));
    }
    EXPECT_GE(buttons, 3) << "the window's button row";
  }
  // Two of them, as the caller reads them.
  const Window reader = site_.ui().FindWindow("MailRead");
  EXPECT_EQ(site_.ui().Control(reader, kReply)->toolTip, "Reply to current mail (Ctrl+R)");
  EXPECT_EQ(site_.ui().Control(site_.ui().FindWindow("MailCompose"), kAttach)->toolTip,
            "Attach a file (Alt+A)");
}

// The TABSTOP items of a dialog template, in the order Tab walks them.
std::vector<int> TabOrder(int templateId) {
  std::vector<int> ids;
  const ui::DialogTemplate* dialog = ui::FindDialog(terminal::kResources, templateId);
  if (dialog == nullptr) return ids;
  for (std::size_t i = 0; i < dialog->itemCount; ++i) {
    if ((dialog->items[i].style & ui::kItemTabStop) != 0) ids.push_back(dialog->items[i].id);
  }
  return ids;
}

int DefaultButton(int templateId) {
  const ui::DialogTemplate* dialog = ui::FindDialog(terminal::kResources, templateId);
  for (std::size_t i = 0; dialog != nullptr && i < dialog->itemCount; ++i) {
    if (dialog->items[i].kind == ui::DialogItemKind::DefaultPushButton) return dialog->items[i].id;
  }
  return 0;
}

TEST_F(WindowControlsTest, DialogsOpenInTheirFirstFieldAndTabWalksTheirControlsInOrder) {
  struct Case {
    int dialog;
    std::vector<int> tabs;  // the TABSTOP items in order; the first has the focus
    int defaultButton;
  };
  const Case cases[] = {
      {terminal::kDialogUserIdQuestion, {1, 2}, 1},   // Yes, No
      {terminal::kDialogUserIdEdit, {102, 1, 2}, 1},  // the new userid, OK, Cancel
      {terminal::kDialogPrinting, {2}, 0},
      {terminal::kDialogAddAddress, {101, 102, 1, 2}, 2},  // Name, Address, Add, Cancel
      {terminal::kDialogPosted, {1}, 1},
      {terminal::kDialogDetach, {601, 602, 603, 604, 605, 2}, 604},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    EXPECT_EQ(TabOrder(c.dialog), c.tabs);
    EXPECT_EQ(DefaultButton(c.dialog), c.defaultButton) << "as the resource has always said";
  }

  // Opened by the module, the dialogs have the focus where a person types.
  Window focusedName = 0;
  Window name = 1;
  site_.ui().ExpectDialog(terminal::kDialogAddAddress, [&](ui::RunningDialog& d) {
    focusedName = ui::GetFocus();
    name = ui::GetControl(d.handle(), terminal::kControlName);
    d.Press(terminal::kControlCancel);
  });
  Press(site_.OptionWindow(), kEditAddressBook);
  Press(site_.ui().FindWindow("AddressBook"), kAddAddress);
  EXPECT_EQ(focusedName, name) << "the address dialog opens in its Name field";

  Window focusedYes = 0;
  Window yes = 1;
  Window focusedNew = 0;
  Window newId = 1;
  site_.ui().ExpectDialog(terminal::kDialogUserIdQuestion, [&](ui::RunningDialog& d) {
    focusedYes = ui::GetFocus();
    yes = ui::GetControl(d.handle(), terminal::kControlOk);
    d.Press(terminal::kControlOk);
  });
  site_.ui().ExpectDialog(terminal::kDialogUserIdEdit, [&](ui::RunningDialog& d) {
    focusedNew = ui::GetFocus();
    newId = ui::GetControl(d.handle(), terminal::kControlNewUserId);
    d.Press(terminal::kControlCancel);
  });
  Press(site_.OptionWindow(), kChangeNetId);
  EXPECT_EQ(focusedYes, yes);
  EXPECT_EQ(focusedNew, newId) << "the new userid's field, not the old one's";
}

}  // namespace
}  // namespace zeb
