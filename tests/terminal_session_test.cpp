// A caller's session end to end: both real modules linked through the two
// test hosts, the terminal driven on the headless window layer as a person
// would drive it — the opening exchange (also over a register rebuild), the
// option window, the folder, reading and marking messages, changing the
// NetID, and leaving.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "proto/commands.h"
#include "proto/folder_record.h"
#include "proto/netid_record.h"
#include "tests/support/linked_site.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::LinkedSite;
using ui::Window;

// Button ids the tests press. The first two sit on the option window, kClose is pressed on both
// the option window and the mail list, and the rest belong to the mail list.
constexpr int kOpenFolder = 3;
constexpr int kChangeNetId = 305;
constexpr int kClose = 301;
constexpr int kPrevious = 6;
constexpr int kNext = 7;
constexpr int kRead = 317;
constexpr int kDeleteMark = 303;

// Order and repeats are kept, so comparing the result with TakeTerminalCodes() or
// TakeServerCodes() checks the whole sequence, not just which commands occurred.
std::vector<std::uint16_t> CodesOf(std::initializer_list<Command> commands) {
  std::vector<std::uint16_t> codes;
  for (const Command c : commands) codes.push_back(Code(c));
  return codes;
}

// Reads control 0 of the mail list, each line with its status letter in front. A missing control
// gives an empty vector, the same as an empty folder, so a test that must tell them apart has to
// check MailListWindow() too.
std::vector<std::string> ListLines(LinkedSite& site) {
  std::vector<std::string> lines;
  const auto list = site.ui().Control(site.MailListWindow(), 0);
  if (list) {
    for (const auto& line : list->lines) lines.push_back(line.text);
  }
  return lines;
}

// Call it only while the mail list is open: the control is dereferenced without the check that
// ListLines makes.
int Selection(LinkedSite& site) { return site.ui().Control(site.MailListWindow(), 0)->selection; }

// The fixture does not open the session. Each test first prepares the register, settings, users or
// windows that the opening is to find, and then calls site_.Open() itself.
class TerminalSessionTest : public ::testing::Test {
 protected:
  // Runs after each test of this fixture and of those derived from it, so a test can fail here
  // although its own checks passed. It looks at site_ only; a LinkedSite made inside a test is not
  // covered.
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // Three messages in the caller's folder on the server.
  void DeliverThree() {
    // The last argument is the text the list shows behind the status letter: "Ann  one" is listed
    // as "NAnn  one" while the message is unread.
    site_.server().Deliver(42, "AAAA0001", "From: ann@example.org\nSubject: one\n\nfirst body\n",
                           "Ann  one");
    site_.server().Deliver(42, "AAAA0002", "From: bob@example.org\nSubject: two\n\nsecond\n",
                           "Bob  two");
    site_.server().Deliver(42, "AAAA0003", "From: cy@example.org\nSubject: three\n\nthird\n",
                           "Cy  three");
  }

  void OpenFolder() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with no list opened.
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
    site_.Run();
  }

  // Presses the button and then runs the site, so that callers look at the state after the
  // exchange the press set off. The result is that of the press alone and says nothing about what
  // the command did.
  bool Press(Window window, int id) {
    const bool pressed = site_.ui().PressButton(window, id);
    site_.Run();
    return pressed;
  }

  LinkedSite site_;
};

TEST_F(TerminalSessionTest, OpeningExchangeEndsWithTheOptionWindow) {
  // With a register in place the server has nothing to rebuild, so no RebuildTick stands between
  // the answers compared below.
  site_.server().WriteRegister(100);
  site_.Open();
  EXPECT_EQ(site_.TakeTerminalCodes(),
            CodesOf({Command::Hello, Command::Register, Command::Domain, Command::NetId,
                     Command::CoSysop, Command::FolderName, Command::Ready}));
  // The server answers each of the first six commands with the same code, and Ready gets no
  // answer: seven codes from the terminal, six from the server.
  EXPECT_EQ(site_.TakeServerCodes(),
            CodesOf({Command::Hello, Command::Register, Command::Domain, Command::NetId,
                     Command::CoSysop, Command::FolderName}));
  const Window option = site_.OptionWindow();
  // An ASSERT, because Info(option) is dereferenced in the lines that follow.
  ASSERT_NE(option, 0u);
  EXPECT_EQ(site_.ui().Info(option)->title, "ZEB Mail");
  EXPECT_FALSE(site_.ui().Info(option)->maximized);
  EXPECT_TRUE(testing::Exists(site_.LocalDir() + "/uucpmail")) << "the store of the site";
  // The default NetID is made from the user number, filled with zeros to five digits: 42 gives
  // "zeb00042". Other tests address the caller by this name.
  EXPECT_EQ(site_.serverHost().User(42)->netId, "zeb00042");
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

TEST_F(TerminalSessionTest, OpeningOverARegisterRebuildTurnsTheSpinnerOnEachTick) {
  // Five more users beside caller 42. The ticks do not depend on how many users there are but on
  // the highest id.
  for (std::int32_t id : {0, 1, 2, 3, 4}) site_.serverHost().AddUser({.id = id});
  site_.Open();  // no register: the server rebuilds it over ids 0 to 42
  const std::vector<std::uint16_t> server = site_.TakeServerCodes();
  // One tick for each id from 0 to 42, whether or not a user has it: 42 - 0 + 1 = 43.
  EXPECT_EQ(std::count(server.begin(), server.end(), Code(Command::RebuildTick)), 43);
  const std::vector<std::string>& status = site_.terminal().status();
  // 43 turns of the spinner and the closing caption make 44 entries; the ASSERT guards the
  // indexing below.
  ASSERT_GE(status.size(), 44u);
  // One round of the spinner is eight entries long, and it starts over after "|". The last tick,
  // number 42, shows entry 42 % 8 = 2, the backslash.
  const char* turns[] = {"/", "--", "\\", "--", "/", "--", "\\", "|"};
  for (std::size_t tick = 0; tick < 43; ++tick) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(status[tick], turns[tick % 8]);
  }
  // No child window was active when this session started, so the caption put back is empty.
  // OptionWindowOpensMaximisedWhenTheActiveChildIs has the case with a caption.
  EXPECT_EQ(status[43], "") << "the Domain answer ends the progress display with the caption";
  EXPECT_NE(site_.OptionWindow(), 0u);
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// Starts each test with the session open and the option window showing. A test that needs other
// settings or another register at the opening has to derive from TerminalSessionTest instead.
class OpenedSessionTest : public TerminalSessionTest {
 protected:
  void SetUp() override {
    site_.server().WriteRegister(100);
    site_.Open();
    // Drops the codes of the opening exchange, so that the next Take... call in a test returns
    // only what the test itself caused.
    site_.TakeTerminalCodes();
    site_.TakeServerCodes();
  }

  // Reads the status letter from the index file, not from the list on the screen, to show that a
  // change was stored as well. Records are 150 bytes long with the status at offset 20, so record
  // 1 has it at byte 170. An index too short for the record gives an empty string, which differs
  // from the " " of a read message.
  std::string LocalStatus(std::size_t record) {
    const std::vector<std::uint8_t> index = testing::ReadBytes(site_.LocalIndex());
    return index.size() > 150 * record + 20 ? std::string(1, static_cast<char>(index[150 * record + 20]))
                                             : std::string();
  }
};

TEST_F(OpenedSessionTest, MailDeliveredByTheSiteIsListedWithItsSender) {
  // The site's delivery program files the mail, as the site's mail system runs it.
  ASSERT_EQ(site_.server().DeliverMail(
                "zeb00042", "From: Ann Lee <ann@example.org>\nSubject: Lunch\n\nAt noon?\n"),
            0);
  // Without a Subject line and without a name beside the address the mail is still filed, and the
  // list falls back on the bare address.
  ASSERT_EQ(site_.server().DeliverMail("zeb00042", "From: bob@example.org\n\nNo subject.\n"), 0);
  OpenFolder();
  const std::vector<std::string> lines = ListLines(site_);
  // Guards lines[0] and lines[1] below.
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) EXPECT_EQ(line[0], 'N') << line;
  EXPECT_NE(lines[0].find("Ann Lee"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Lunch"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("bob@example.org"), std::string::npos) << lines[1];

  // The list opens with its first line selected, so this reads the first mail, Ann Lee's.
  Press(site_.MailListWindow(), kRead);
  const Window reader = site_.ui().FindWindow("MailRead");
  ASSERT_NE(reader, 0u);
  EXPECT_NE(site_.ui().Control(reader, 1)->text.find("At noon?"), std::string::npos);
}

TEST_F(OpenedSessionTest, FolderIsDownloadedAndListedWithItsStatusLetters) {
  DeliverThree();
  OpenFolder();
  // Taking the codes here also clears them for the checks that follow.
  EXPECT_EQ(site_.TakeTerminalCodes(), CodesOf({Command::FolderRequest}));
  // Only the first and last codes are checked, which leaves open how many pieces the folder is
  // sent in.
  const std::vector<std::uint16_t> answer = site_.TakeServerCodes();
  EXPECT_EQ(answer.front(), Code(Command::FolderBegin));
  EXPECT_EQ(answer.back(), Code(Command::FolderEnd));
  EXPECT_EQ(ListLines(site_), (std::vector<std::string>{"NAnn  one", "NBob  two", "NCy  three"}));
  EXPECT_EQ(Selection(site_), 0);
  // Three records of 150 bytes. The records are moved, not copied: the caller's index on the
  // server is left empty, so a later request brings only newer mail.
  EXPECT_EQ(testing::ReadBytes(site_.LocalIndex()).size(), 450u);
  EXPECT_EQ(testing::ReadBytes(site_.server().IndexPath(42)).size(), 0u) << "emptied on the server";

  // A second request appends what arrived since; the list shows all.
  site_.server().Deliver(42, "AAAA0004", "From: dee@example.org\n\nfourth\n", "Dee  four");
  OpenFolder();
  EXPECT_EQ(ListLines(site_).size(), 4u);
  // The new record was appended to the 450 bytes already there: 450 + 150 = 600.
  EXPECT_EQ(testing::ReadBytes(site_.LocalIndex()).size(), 600u);
  // The two children are the option window and the mail list; a second list window would make
  // three.
  EXPECT_EQ(site_.ui().MdiChildren(site_.mdiClient()).size(), 2u) << "the open list came forward";
}

TEST_F(OpenedSessionTest, ReadingAnUnreadMessageFetchesAndStoresIt) {
  DeliverThree();
  OpenFolder();
  ASSERT_TRUE(site_.ui().SelectLine(site_.MailListWindow(), 0, 1));
  Press(site_.MailListWindow(), kRead);
  EXPECT_EQ(site_.TakeTerminalCodes(), CodesOf({Command::FolderRequest, Command::FetchMail}));
  EXPECT_EQ(testing::ReadText(site_.LocalMessage("AAAA0002")),
            "From: bob@example.org\nSubject: two\n\nsecond\n");
  // On the server a message lies under its id with ".001" added; once fetched, the terminal's copy
  // is the one that remains.
  EXPECT_FALSE(testing::Exists(site_.server().MailDir() + "/AAAA0002.001")) << "fetched away";
  // Reading turns the N into a space, both in the list and in the stored index.
  EXPECT_EQ(ListLines(site_)[1], " Bob  two");
  EXPECT_EQ(LocalStatus(1), " ");
  const Window reader = site_.ui().FindWindow("MailRead");
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(site_.ui().Info(reader)->title, "Internet e-mail: 2 of 3");
  EXPECT_NE(site_.ui().Control(reader, 1)->text.find("second"), std::string::npos)
      << "shown once it arrived";

  // Reading it again takes the local copy: nothing goes to the server.
  Press(site_.MailListWindow(), kRead);
  // The codes of the first reading were taken above, so an empty result means that the second one
  // sent nothing.
  EXPECT_TRUE(site_.TakeTerminalCodes().empty());
}

TEST_F(TerminalSessionTest, ABalanceTooLowForTheMessageIsShown) {
  site_.server().SetSetting("MailCost", "1000");  // read when the session starts
  site_.Open();
  // Set after the opening and before the folder is opened, so that the balance is zero when the
  // mail is asked for.
  site_.serverHost().User(42)->balance = 0;
  DeliverThree();
  OpenFolder();
  // At this MailCost the charge equals the size of the stored message in bytes. The size is
  // measured before the read, and the expected text is built from it.
  const std::size_t bytes = testing::ReadBytes(site_.server().MailDir() + "/AAAA0001.001").size();
  Press(site_.MailListWindow(), kRead);
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  // The charge and the balance, which the server's refusal names.
  EXPECT_EQ(site_.ui().MessageBoxes()[0].text, "Not enough balance: this mail costs " +
                                                   std::to_string(bytes) +
                                                   " units and your balance is 0.");
  EXPECT_EQ(site_.ui().MessageBoxes()[0].caption, "ZEB Mail");
  // A refused message leaves no file on the terminal's side.
  EXPECT_FALSE(testing::Exists(site_.LocalMessage("AAAA0001")));
  EXPECT_EQ(ListLines(site_)[0], " Ann  one") << "the line keeps its read mark";
  EXPECT_EQ(site_.ui().FindWindow("MailRead"), 0u) << "the reader opened for it is closed";
}

TEST_F(OpenedSessionTest, DeleteMarkFetchesAnUnfetchedMessageAndClosingCompacts) {
  DeliverThree();
  OpenFolder();
  // The first line is selected when the list opens, so the mark goes on AAAA0001.
  Press(site_.MailListWindow(), kDeleteMark);
  EXPECT_EQ(ListLines(site_)[0], "DAnn  one");
  EXPECT_EQ(Selection(site_), 1) << "the mark moves on to the next line";
  EXPECT_TRUE(testing::Exists(site_.LocalMessage("AAAA0001"))) << "fetched, not shown";
  EXPECT_FALSE(testing::Exists(site_.server().MailDir() + "/AAAA0001.001"));
  EXPECT_EQ(site_.ui().FindWindow("MailRead"), 0u);

  // Closing the list carries out the marks: the marked record leaves the index, 450 - 150 = 300
  // bytes, and its message file goes too.
  Press(site_.MailListWindow(), kClose);
  EXPECT_EQ(site_.MailListWindow(), 0u);
  EXPECT_EQ(testing::ReadBytes(site_.LocalIndex()).size(), 300u);
  EXPECT_FALSE(testing::Exists(site_.LocalMessage("AAAA0001")));

  OpenFolder();
  // The server's index was emptied by the first download, so these two lines come from the
  // compacted local index. They keep their N because neither was read.
  EXPECT_EQ(ListLines(site_), (std::vector<std::string>{"NBob  two", "NCy  three"}));
}

TEST_F(OpenedSessionTest, DeleteMarkTwiceRemovesTheMark) {
  DeliverThree();
  OpenFolder();
  Press(site_.MailListWindow(), kDeleteMark);
  Press(site_.MailListWindow(), kPrevious);
  Press(site_.MailListWindow(), kDeleteMark);
  // The letter goes from D to a space, not back to N, because the first mark already fetched the
  // message.
  EXPECT_EQ(ListLines(site_)[0], " Ann  one");
  EXPECT_EQ(LocalStatus(0), " ");
}

TEST_F(OpenedSessionTest, PreviousAndNextStopAtTheEnds) {
  DeliverThree();
  OpenFolder();
  Press(site_.MailListWindow(), kPrevious);
  EXPECT_EQ(Selection(site_), 0);
  Press(site_.MailListWindow(), kNext);
  Press(site_.MailListWindow(), kNext);
  EXPECT_EQ(Selection(site_), 2);
  Press(site_.MailListWindow(), kNext);
  EXPECT_EQ(Selection(site_), 2);
  // Drops the FolderRequest, so that the check at the end sees only what the mark sent.
  site_.TakeTerminalCodes();
  Press(site_.MailListWindow(), kDeleteMark);  // on the last line the selection stays
  EXPECT_EQ(Selection(site_), 2);
  EXPECT_EQ(ListLines(site_)[2], "DCy  three");
  EXPECT_EQ(site_.TakeTerminalCodes(), CodesOf({Command::FetchMail})) << "fetched away, unshown";
}

TEST_F(OpenedSessionTest, EmptyFolderCommandsDoNothing) {
  OpenFolder();
  site_.TakeTerminalCodes();
  // None of these commands has a line to work on, so none may send anything or open the reader.
  for (const int id : {kPrevious, kNext, kRead, kDeleteMark}) {
    SCOPED_TRACE(id);
    Press(site_.MailListWindow(), id);
    EXPECT_TRUE(site_.TakeTerminalCodes().empty());
  }
  EXPECT_EQ(site_.ui().FindWindow("MailRead"), 0u);
}

TEST_F(OpenedSessionTest, NetIdChangeAcceptedAndRefused) {
  struct Case {
    const char* typed;
    const char* confirmation;
    const char* netIdAfter;
  };
  // A refusal names the rule in a message box (the change's own refusals
  // are in server_refusals_test); a change is confirmed in dialog 5.
  const Case cases[] = {
      {"annlee", "Your UserID has been changed", "annlee"},
      {"ann.lee",
       "Your UserID could NOT be changed: ann.lee holds a character a UserID may not have. A "
       "UserID holds only letters, digits, '_' and '-'.",
       "annlee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string shownAddress;
    // The scripts are queued before the button is pressed, because the dialogs run during that
    // press. Dialog 1 shows the current address and asks; button 1 goes on to dialog 2, where the
    // new NetID is typed.
    site_.ui().ExpectDialog(1, [&](ui::RunningDialog& d) {
      shownAddress = d.Text(3);
      d.Press(1);
    });
    site_.ui().ExpectDialog(2, [&](ui::RunningDialog& d) {
      d.Type(102, c.typed);
      d.Press(1);
    });
    // A case counts as accepted when the typed name is the one held afterwards: "annlee" is,
    // "ann.lee" is not.
    const bool changed = std::string(c.typed) == c.netIdAfter;
    std::string confirmation;
    if (changed) {
      // Queued for an accepted change only. After a refusal dialog 5 does not appear, and its
      // script would still be pending at the end of the case.
      site_.ui().ExpectDialog(5, [&](ui::RunningDialog& d) {
        confirmation = d.Text(201);
        d.Press(1);
      });
    }
    // Message boxes add up over the session, so a refusal is recognised by one more than before
    // the press.
    const std::size_t boxes = site_.ui().MessageBoxes().size();
    Press(site_.OptionWindow(), kChangeNetId);
    if (!changed) {
      ASSERT_EQ(site_.ui().MessageBoxes().size(), boxes + 1);
      confirmation = site_.ui().MessageBoxes().back().text;
    }
    EXPECT_EQ(confirmation, c.confirmation);
    EXPECT_EQ(site_.serverHost().User(42)->netId, c.netIdAfter);
    // Zero means that each dialog scripted for this case did open.
    EXPECT_EQ(site_.ui().PendingDialogScripts(), 0u);
  }
  // The address shown the second time is the changed one.
  std::string address;
  site_.ui().ExpectDialog(1, [&](ui::RunningDialog& d) {
    address = d.Text(3);
    // Button 2 ends the matter at the question: dialog 2 does not follow and nothing is sent.
    // Hence only two ChangeNetId codes below, one for each case; the refused name went to the
    // server as well.
    d.Press(2);
  });
  Press(site_.OptionWindow(), kChangeNetId);
  EXPECT_EQ(address, "annlee@mybbs.example");
  EXPECT_TRUE(site_.TakeTerminalCodes() ==
              CodesOf({Command::ChangeNetId, Command::ChangeNetId}));
}

TEST_F(OpenedSessionTest, ANewNetIdIsCutToNineteenCharacters) {
  site_.ui().ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
  site_.ui().ExpectDialog(2, [](ui::RunningDialog& d) {
    // 26 letters are typed; the nineteenth is "s", where the stored NetID must end.
    d.Type(102, "abcdefghijklmnopqrstuvwxyz");
    d.Press(1);
  });
  site_.ui().ExpectDialog(5, [](ui::RunningDialog& d) { d.Press(1); });
  Press(site_.OptionWindow(), kChangeNetId);
  EXPECT_EQ(site_.serverHost().User(42)->netId, "abcdefghijklmnopqrs");
}

TEST_F(OpenedSessionTest, ClosingTheOptionWindowClosesEverythingAndLeaves) {
  DeliverThree();
  OpenFolder();
  Press(site_.MailListWindow(), kRead);
  // Makes sure the reader is open, so that closing the option window has both the list and the
  // reader to close with it.
  ASSERT_NE(site_.ui().FindWindow("MailRead"), 0u);
  site_.TakeTerminalCodes();
  Press(site_.OptionWindow(), kClose);
  EXPECT_TRUE(site_.ui().MdiChildren(site_.mdiClient()).empty());
  EXPECT_EQ(site_.TakeTerminalCodes(), CodesOf({Command::Exit}));
  // The answers to the folder and the fetch are still among the server's codes here, so only the
  // last one is compared.
  EXPECT_EQ(site_.TakeServerCodes().back(), Code(Command::Exit));
  EXPECT_TRUE(site_.TerminalEnded()) << "PLUGCOMMAND returned 2 on the server's Exit";
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

TEST_F(TerminalSessionTest, OptionWindowOpensMaximisedWhenTheActiveChildIs) {
  // The terminal program's own window, maximised, is active when the module starts.
  ui::RegisterWindowClass({.name = "Terminal", .proc = &ui::DefaultChildProc});
  const Window terminal =
      ui::MdiCreate(site_.mdiClient(), {.className = "Terminal", .title = "BBS Terminal"});
  // Has to happen before Open(), because the option window takes its state from the child that is
  // active at that time.
  ui::MdiMaximize(site_.mdiClient(), terminal);
  site_.Open();
  const Window option = site_.OptionWindow();
  ASSERT_NE(option, 0u);
  EXPECT_TRUE(site_.ui().Info(option)->maximized);
  EXPECT_EQ(site_.terminal().status().back(), "BBS Terminal")
      << "progress ends with the caption the active window had at start";
  ui::UnregisterWindowClass("Terminal");
}

TEST_F(TerminalSessionTest, OpenMailFolderDoesNothingWhileTheNetIdIsUnknown) {
  // Another caller holds this caller's default NetID: the server answers an empty one.
  site_.server().WriteRegister(100, {{7, "zeb00042"}});
  site_.Open();
  site_.TakeTerminalCodes();
  // The button is there and can be pressed; it is the command behind it that does nothing, so no
  // list opens and no FolderRequest is sent.
  EXPECT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
  site_.Run();
  EXPECT_EQ(site_.MailListWindow(), 0u);
  EXPECT_TRUE(site_.TakeTerminalCodes().empty());
}

TEST_F(TerminalSessionTest, SignatureSwitchIsReadAtStartAndWrittenWhenMissing) {
  site_.Open();
  // The whole file is compared, so the section, both keys, their order and the CR LF line ends all
  // count.
  EXPECT_EQ(testing::ReadText(site_.server().ProfileDir() + "/exzeb.ini"),
            "[ZEB]\r\nSignature=NO\r\nDecodedView=Yes\r\n");
}

TEST_F(TerminalSessionTest, LocalIndexOfWholeRecordsIsListed) {
  struct Case {
    std::size_t bytes;
    std::size_t lines;
  };
  // 449 bytes are one short of three records: 449 / 150 gives two whole ones, and the remaining
  // 149 bytes must not become a line.
  for (const Case c : {Case{0, 0}, Case{449, 2}}) {
    SCOPED_TRACE(c.bytes);
    // Each case opens a session of its own, so the files and the status of one do not reach the
    // other.
    LinkedSite site;
    site.server().WriteRegister(100);
    site.Open();
    std::vector<std::uint8_t> index;
    for (int n = 0; n < 3; ++n) {
      const auto record = proto::MakeFolderRecord("OLD" + std::to_string(n), ' ', "kept");
      index.insert(index.end(), record.begin(), record.end());
    }
    // Cuts the 450 bytes built above to the size of the case; 0 leaves an empty index.
    index.resize(c.bytes);
    testing::WriteBytes(site.LocalIndex(), index);
    testing::WriteText(site.server().IndexPath(42), "");
    // The opening has already written to the status, so only the growth from here on is counted: 5
    // entries for the empty index, 7 for two lines.
    const std::size_t before = site.terminal().status().size();
    ASSERT_TRUE(site.ui().PressButton(site.OptionWindow(), kOpenFolder));
    site.Run();  // the server's index is empty: FolderBegin, one empty piece, FolderEnd
    EXPECT_EQ(site.ui().Control(site.MailListWindow(), 0)->lines.size(), c.lines);
    const std::vector<std::string>& status = site.terminal().status();
    // "May take a while...", a turn per piece, the end of the piece display,
    // then the list's own: one turn, one per line, and the end.
    EXPECT_EQ(status.size() - before, 1 + 1 + 1 + 1 + c.lines + 1);
    EXPECT_EQ(status.back(), "");
  }
}

class FacesTest : public OpenedSessionTest {};

TEST_F(FacesTest, TheBandTheLineAndTheLogo) {
  const Window option = site_.OptionWindow();
  const int width = site_.ui().Info(option)->rect.width();
  const std::vector<ui::PaintOp> ops = site_.ui().LastPaint(option);
  // Guards the indexing below. The order counts as well: the line, the band's fill, then the logo.
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].kind, ui::PaintOpKind::Line);
  EXPECT_EQ(ops[0].from.y, 42);
  EXPECT_EQ(ops[0].to.x, width);
  EXPECT_EQ(ops[0].color, ui::kBlack);
  EXPECT_EQ(ops[1].kind, ui::PaintOpKind::Fill);
  // The bottom edge is not part of the fill: the band covers rows 0 to 41, and the line runs along
  // row 42.
  EXPECT_EQ(ops[1].rect.bottom, 42);
  EXPECT_EQ(ops[1].color, ui::kLightGray);
  EXPECT_EQ(ops[2].kind, ui::PaintOpKind::Blit);
  EXPECT_EQ(ops[2].bitmapId, 100);
  // The logo is 40 pixels wide and ends 15 before the right edge.
  EXPECT_EQ(ops[2].rect.left, width - 40 - 15);
  EXPECT_EQ(ops[2].rect.top, 14);

  const ui::Canvas canvas = site_.ui().Render(option);
  // Looks at the last column, to show that the line and the band reach the full width of the
  // window.
  EXPECT_EQ(canvas.At(width - 1, 42), ui::kBlack);
  EXPECT_EQ(canvas.At(width - 1, 41), ui::kLightGray);
  EXPECT_EQ(canvas.At(width - 1, 43), ui::kLightGray) << "the option window's own background";
  EXPECT_EQ(canvas.At(200, 0), ui::kLightGray);
  ui::WritePng(canvas, ::testing::TempDir() + "/option_window.png");

  // Whatever the width, the logo keeps its 15 pixels to the right edge.
  ui::MoveWindow(option, 0, 0, 300, 200, true);
  // In a window 300 wide the logo starts at 300 - 40 - 15 = 245.
  EXPECT_EQ(site_.ui().LastPaint(option)[2].rect.left, 300 - 40 - 15);
}

TEST_F(FacesTest, ButtonsShowTheirFacesUpAndPressed) {
  const Window button = site_.ui().Control(site_.OptionWindow(), kOpenFolder)->handle;
  std::vector<ui::ButtonDraw> draws = site_.ui().ButtonDraws(button);
  ASSERT_FALSE(draws.empty());
  ASSERT_EQ(draws.back().ops.size(), 1u);
  // Bitmap 42 is the face of the button when up, 41 the one when pressed.
  EXPECT_EQ(draws.back().ops[0].bitmapId, 42);
  site_.ui().PressButton(button);
  draws = site_.ui().ButtonDraws(button);
  // At least the first drawing, the pressed face and the face after release; the last two are read
  // from the end, however many came before.
  ASSERT_GE(draws.size(), 3u);
  EXPECT_EQ(draws[draws.size() - 2].ops[0].bitmapId, 41) << "pressed";
  EXPECT_EQ(draws.back().ops[0].bitmapId, 42) << "up again";
}

TEST_F(FacesTest, TheSignatureSwitchShowsWhetherTheSignatureIsOn) {
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    // A site of its own for each pass, because the switch is read when the session starts and the
    // file must be there before Open().
    LinkedSite site;
    testing::WriteText(site.server().ProfileDir() + "/exzeb.ini",
                       on ? "[ZEB]\r\nSignature=yes\r\n" : "[ZEB]\r\nSignature=No\r\n");
    site.server().WriteRegister(100);
    site.Open();
    site.ui().PressButton(site.OptionWindow(), 306);
    const Window editor = site.ui().FindWindow("Signature");
    ASSERT_NE(editor, 0u);
    const Window button = site.ui().Control(editor, 101)->handle;
    // The last drawing is the face now showing: 47 when the signature is on, 60 when it is off.
    EXPECT_EQ(site.ui().ButtonDraws(button).back().ops[0].bitmapId, on ? 47 : 60);
  }
}

}  // namespace
}  // namespace zeb
