// What the caller reads when the server refuses, with both real modules
// linked through the test hosts on the headless window layer: a NetID
// change refused names the rule it broke; a fetch refused for the balance
// says what the mail costs and what the caller has, and the reader opened
// for that mail alone closes, while a reader showing another mail stays as
// it was. An older server's answers, which carry no reason (the test plays
// that server), still read as they always did.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ui.h"
#include "proto/commands.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"
#include "tests/support/test_support.h"
#include "tests/terminal_player.h"

namespace zeb {
namespace {

using proto::Command;
using testing::LinkedSite;
using ui::Window;

using namespace terminal::commands;

constexpr int kConfirmText = 201;  // dialog 5's text

class RefusalReasonsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  bool Press(Window window, int id) {
    const bool pressed = site_.ui().PressButton(window, id);
    site_.Run();
    return pressed;
  }
  // Both NetID dialogs answered with the new NetID; the message box shown.
  std::string ChangeNetId(const std::string& typed) {
    site_.ui().ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
    site_.ui().ExpectDialog(2, [&](ui::RunningDialog& d) {
      d.Replace(102, typed);
      d.Press(1);
    });
    const std::size_t boxes = site_.ui().MessageBoxes().size();
    Press(site_.OptionWindow(), kChangeNetId);
    EXPECT_EQ(site_.ui().PendingDialogScripts(), 0u);
    if (site_.ui().MessageBoxes().size() != boxes + 1)
      return "<" + site_.ui().TranscriptText() + ">";
    EXPECT_EQ(site_.ui().MessageBoxes().back().caption, "ZEB Mail");
    return site_.ui().MessageBoxes().back().text;
  }
  Window Reader() { return site_.ui().FindWindow("MailRead"); }
  std::string ReaderText() { return site_.ui().Control(Reader(), 1)->text; }

  LinkedSite site_;
};

TEST_F(RefusalReasonsTest, ARefusedNetIdChangeNamesTheRuleItBroke) {
  site_.server().WriteRegister(100, {{7, "bob"}});
  site_.Open();
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"BOB", "Your UserID could NOT be changed: another caller has the UserID BOB."},
      {"zeb00042", "Your UserID could NOT be changed: zeb00042 is your UserID already."},
      {"zeb00007",
       "Your UserID could NOT be changed: zeb00007 reads as the address of another caller (a "
       "number, or \"zeb\" and a number)."},
      {"4711",
       "Your UserID could NOT be changed: 4711 reads as the address of another caller (a "
       "number, or \"zeb\" and a number)."},
      {"ann lee",
       "Your UserID could NOT be changed: ann lee holds a character a UserID may not have. A "
       "UserID holds only letters, digits, '_' and '-'."},
      {"", "Your UserID could NOT be changed: no new UserID was typed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ChangeNetId(c.typed), c.shown);
    EXPECT_EQ(site_.serverHost().User(42)->netId, "zeb00042") << "nothing changed";
  }
  EXPECT_TRUE(site_.ui().Dialogs().size() == 2 * std::size(cases))
      << "no confirmation dialog for a refusal";
}

TEST_F(RefusalReasonsTest, ARefusedFetchSaysWhatItCostsAndTheReaderShowingAnotherMailStays) {
  site_.server().WriteRegister(100);
  site_.server().SetSetting("MailCost", "1000");  // one unit a byte
  const std::string first = "From: ann@example.org\nSubject: one\n\nfirst body\n";
  const std::string second = "From: bob@example.org\nSubject: two\n\nsecond body, longer\n";
  site_.server().Deliver(42, "AAAA0001", first, "Ann  one");
  site_.server().Deliver(42, "AAAA0002", second, "Bob  two");
  site_.Open();
  const auto balance = static_cast<std::int32_t>(first.size() + 5);
  site_.serverHost().User(42)->balance = balance;
  Press(site_.OptionWindow(), kOpenFolder);
  Press(site_.MailListWindow(), kRead);
  ASSERT_NE(ReaderText().find("first body"), std::string::npos);
  EXPECT_TRUE(site_.ui().MessageBoxes().empty());

  ASSERT_TRUE(site_.ui().SelectLine(ui::GetControl(site_.MailListWindow(), 0), 1));
  site_.Run();  // the reader follows the selection, and the server refuses
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(site_.ui().MessageBoxes()[0].text, "Not enough balance: this mail costs " +
                                                   std::to_string(second.size()) +
                                                   " units and your balance is 5.");
  ASSERT_NE(Reader(), 0u) << "the reader shows the first mail still";
  EXPECT_NE(ReaderText().find("first body"), std::string::npos);
  EXPECT_EQ(site_.serverHost().User(42)->balance, 5);
}

TEST(OlderServerRefusalsTest, ReadAsTheyAlwaysDid) {
  testing::TempDir dir;
  testing::TerminalPlayer player(dir.path());
  player.Open();
  player.ui().ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
  player.ui().ExpectDialog(2, [](ui::RunningDialog& d) {
    d.Type(102, "annie");
    d.Press(1);
  });
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("Option"), kChangeNetId));
  player.Step();
  std::string confirmation;
  player.ui().ExpectDialog(5, [&](ui::RunningDialog& d) {
    confirmation = d.Text(kConfirmText);
    d.Press(1);
  });
  player.Receive(Command::ChangeNetId, 0);  // no reason named
  EXPECT_EQ(confirmation, "Your UserID could NOT be changed");

  player.Receive(Command::MailEnd, 0);  // a refused fetch without the numbers
  ASSERT_EQ(player.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(player.ui().MessageBoxes()[0].text, "Not enough balance");
  player.Receive(Command::MailEnd, 0, "cost=lots");  // a text of another form
  ASSERT_EQ(player.ui().MessageBoxes().size(), 2u);
  EXPECT_EQ(player.ui().MessageBoxes()[1].text, "Not enough balance");
  EXPECT_TRUE(player.ui().Unexpected().empty()) << player.ui().TranscriptText();
}

TEST(OlderServerRefusalsTest, OneUnitIsSaidInTheSingular) {
  testing::TempDir dir;
  testing::TerminalPlayer player(dir.path());
  player.Open();
  player.Receive(Command::MailEnd, 0, "cost=1 balance=0");
  ASSERT_EQ(player.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(player.ui().MessageBoxes()[0].text,
            "Not enough balance: this mail costs 1 unit and your balance is 0.");
}

}  // namespace
}  // namespace zeb
