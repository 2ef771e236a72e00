// The read window as a caller uses it, with both real modules linked
// through the test hosts on the headless window layer: a reply that fills
// the composer, the view choice that lasts the session, the shortcuts and
// tooltips, and the keys of the folder list.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using testing::LinkedSite;
using ui::Window;

// kOpenFolder belongs to the option window and kRead to the folder list. kReply and kClose are
// pressed in the reader, where kToggle is a popup menu choice; kTo and kSubject are fields of the
// composer.
constexpr int kOpenFolder = 3;
constexpr int kRead = 317;
constexpr int kReply = 11;
constexpr int kDelete = 303;
constexpr int kToggle = 318;
constexpr int kClose = 301;
constexpr int kTo = 310;
constexpr int kSubject = 311;
constexpr int kText = 1;

class ReadWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_.server().WriteRegister(100);
    site_.server().Deliver(42, "AAAA0001",
                           "From: Ann Lee <ann@example.org>\nSubject: Lunch\nDate: Mon\n\n"
                           "At noon?\n\nAnn\n",
                           "Ann  Lunch");
    site_.server().Deliver(42, "AAAA0002", "From: bob@example.org\nSubject: RE: plans\n\nok\n",
                           "Bob  plans");
    site_.Open();
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
  }
  void TearDown() override {
    // Anything the ui recorded as unexpected fails the test that caused it, with the transcript as
    // the message.
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // Run follows the press so that the work it set off is done before the caller looks at the
  // windows. The result is still that of the press itself.
  bool Press(Window window, int id) {
    const bool pressed = site_.ui().PressButton(window, id);
    site_.Run();
    return pressed;
  }
  bool Key(Window window, int key, std::uint8_t modifiers = ui::kModifierNone) {
    const bool taken = site_.ui().PressKey(window, key, modifiers);
    site_.Run();
    return taken;
  }
  // The reader is looked up afresh on each call, so 0 means that none is open. ReaderText
  // dereferences the control it finds and may be called only while a reader is open.
  Window Reader() { return site_.ui().FindWindow("MailRead"); }
  std::string ReaderText() { return site_.ui().Control(Reader(), kText)->text; }
  Window List() { return ui::GetControl(site_.MailListWindow(), 0); }

  LinkedSite site_;
};

// The whole From value becomes the recipient. Each body line, the empty one included, gets a ">"
// and ends in CRLF instead of LF, while the header lines are left out.
TEST_F(ReadWindowTest, AReplyFillsTheComposerFromTheMessage) {
  Press(site_.MailListWindow(), kRead);
  ASSERT_NE(Reader(), 0u);
  ASSERT_TRUE(Press(Reader(), kReply));
  const Window composer = site_.ui().FindWindow("MailCompose");
  ASSERT_NE(composer, 0u);
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kTo)), "Ann Lee <ann@example.org>");
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kSubject)), "Re: Lunch");
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kText)), ">At noon?\r\n>\r\n>Ann\r\n");

  // A second reply fills the same composer; "RE: plans" keeps its prefix.
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  site_.Run();
  ASSERT_TRUE(Press(Reader(), kReply));
  EXPECT_EQ(site_.ui().MdiChildren(site_.mdiClient()).size(), 4u) << "one composer only";
  EXPECT_EQ(ui::GetText(ui::GetControl(composer, kSubject)), "RE: plans");
}

TEST_F(ReadWindowTest, TheViewChosenLastsTheSession) {
  Press(site_.MailListWindow(), kRead);
  EXPECT_NE(ReaderText().find("Date: Mon"), std::string::npos);
  EXPECT_NE(ReaderText().find("=========="), std::string::npos) << "the partial view's rules";
  // The choice is queued first because the popup takes it while RightClick is handling the menu.
  site_.ui().QueuePopupChoice(kToggle);
  ASSERT_TRUE(site_.ui().RightClick(Reader(), {50, 20}));
  site_.Run();
  EXPECT_EQ(ReaderText().find("=========="), std::string::npos) << "the full view";
  Press(Reader(), kClose);
  ASSERT_EQ(Reader(), 0u);
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  Press(site_.MailListWindow(), kRead);
  // rfind with position 0 can match only at the very start, so this checks that the text begins
  // with the raw From line. The reader here is a new one, opened after the first was closed.
  EXPECT_EQ(ReaderText().rfind("From: bob@example.org", 0), 0u) << "still the full view";
}

TEST_F(ReadWindowTest, TheReadersShortcutsStepReplyAndDeleteAndTheMenuShowsThem) {
  Press(site_.MailListWindow(), kRead);
  const Window text = ui::GetControl(Reader(), kText);
  EXPECT_TRUE(Key(text, ui::kKeyPageDown, ui::kModifierCtrl));
  // "ok" occurs nowhere in the first message, so finding it proves the step.
  EXPECT_NE(ReaderText().find("ok"), std::string::npos) << "the next message";
  EXPECT_EQ(site_.ui().Info(Reader())->title, "Internet e-mail: 2 of 2");
  EXPECT_TRUE(Key(text, ui::kKeyPageUp, ui::kModifierCtrl));
  EXPECT_NE(ReaderText().find("At noon?"), std::string::npos) << "back to the first";
  EXPECT_TRUE(Key(text, ui::kKeyDelete));
  EXPECT_EQ(ui::ListGetText(List(), 0).substr(0, 1), "D");
  EXPECT_TRUE(Key(text, 'R', ui::kModifierCtrl));
  EXPECT_NE(site_.ui().FindWindow("MailCompose"), 0u);

  site_.ui().RightClick(Reader(), {50, 20});
  // No choice was queued for this popup; the test only reads the items recorded for it. A tab
  // separates each caption from its shortcut, so the toggle item, which has none, ends without a
  // tab.
  const auto& items = site_.ui().Popups().back().items;
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0].second, "Read &previous mail\tCtrl+PgUp");
  EXPECT_EQ(items[2].second, "&Reply to current mail\tCtrl+R");
  EXPECT_EQ(items[3].second, "&Delete current mail\tDel");
  EXPECT_EQ(items[5].second, "&Toggle Full/Partial headers") << "no shortcut";
}

// The reply tooltip is the menu caption without its "&" and with the shortcut in brackets instead
// of after a tab. The expected close and read tooltips name no shortcut.
TEST_F(ReadWindowTest, ButtonsCarryTheirCaptionsAsTooltips) {
  Press(site_.MailListWindow(), kRead);
  EXPECT_EQ(site_.ui().Control(Reader(), kReply)->toolTip, "Reply to current mail (Ctrl+R)");
  EXPECT_EQ(site_.ui().Control(Reader(), kClose)->toolTip, "Close this window");
  EXPECT_EQ(site_.ui().Control(site_.MailListWindow(), kRead)->toolTip, "Read current mail");
  EXPECT_EQ(site_.ui().Control(site_.OptionWindow(), kOpenFolder)->toolTip, "Open mail folder");
}

TEST_F(ReadWindowTest, InTheFolderListEnterReadsAndDeleteMarks) {
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  EXPECT_TRUE(Key(List(), ui::kKeyEnter));
  ASSERT_NE(Reader(), 0u);
  EXPECT_NE(ReaderText().find("ok"), std::string::npos);
  // The reader has to be closed before Delete is tried, or the last check could not tell whether
  // marking had opened one.
  Press(Reader(), kClose);
  ASSERT_TRUE(site_.ui().SelectLine(List(), 0));
  EXPECT_TRUE(Key(List(), ui::kKeyDelete));
  EXPECT_EQ(ui::ListGetText(List(), 0).substr(0, 1), "D");
  EXPECT_EQ(Reader(), 0u) << "marking opens nothing";
}

}  // namespace
}  // namespace zeb
