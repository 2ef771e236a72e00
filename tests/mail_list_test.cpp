// The mail list as a caller meets it, with the real terminal module on the
// headless window layer: a message that brought files is marked after its
// status letter once it is on the caller's disk — when it arrives, and for
// the copies already there when the list loads, from the side file after
// the first look — while reading and marking work on the status letter as
// before; and an open list asks the server for new mail when the caller
// brings it to the front, never a second time while one request waits, and
// not when it only comes forward because another window closed. Both real
// modules are linked through the test hosts where the server's side
// matters; the test plays the server where it must hold an answer back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "proto/commands.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"
#include "tests/support/test_support.h"
#include "tests/terminal_player.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::LinkedSite;
using ui::Window;

using namespace terminal::commands;

constexpr char kWithFiles[] =
    "From: Bob Stone <bob@example.org>\n"
    "Subject: The minutes\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n\n"
    "--b\n"
    "Content-Type: text/plain\n\n"
    "The minutes are attached.\n"
    "--b\n"
    "Content-Type: application/pdf; name=\"minutes.pdf\"\n"
    "Content-Transfer-Encoding: base64\n\n"
    "JVBERi0xLjQK\n"
    "--b--\n";
constexpr char kPlain[] = "From: ann@example.org\nSubject: Lunch\n\nAt noon?\n";

class MailListTest : public ::testing::Test {
 protected:
  MailListTest() {
    site_.server().WriteRegister(100);
    site_.server().Deliver(42, "AAAA0001", kPlain, "Ann  Lunch");
    site_.server().Deliver(42, "AAAA0002", kWithFiles, "Bob  The minutes");
  }
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  bool Press(Window window, int id) {
    const bool pressed = site_.ui().PressButton(window, id);
    site_.Run();
    return pressed;
  }
  void OpenFolder() { ASSERT_TRUE(Press(site_.OptionWindow(), kOpenFolder)); }
  Window List() { return ui::GetControl(site_.MailListWindow(), 0); }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    if (const auto list = site_.ui().Control(List())) {
      for (const auto& line : list->lines) lines.push_back(line.text);
    }
    return lines;
  }
  void ReadLine(int line) {
    ASSERT_TRUE(site_.ui().SelectLine(List(), line));
    ASSERT_TRUE(Press(site_.MailListWindow(), kRead));
  }
  std::string SideFile() const { return site_.LocalDir() + "/zeb00042.att"; }
  // The list closed and opened again: loaded from the index and the disk.
  void ReopenList() {
    ASSERT_TRUE(Press(site_.MailListWindow(), kClose));
    OpenFolder();
  }

  LinkedSite site_;
};

TEST_F(MailListTest, AMessageThatBroughtFilesIsMarkedOnceItIsOnDisk) {
  site_.Open();
  OpenFolder();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"NAnn  Lunch", "NBob  The minutes"}))
      << "nothing is known of messages still on the server";

  ReadLine(1);
  EXPECT_EQ(Lines()[1], "  @ Bob  The minutes") << "read, and marked when it arrived";
  ReadLine(0);
  EXPECT_EQ(Lines()[0], " Ann  Lunch") << "a message without files has no mark";
  EXPECT_EQ(testing::ReadText(SideFile()), "AAAA0002 1\nAAAA0001 0\n");

  ReopenList();
  EXPECT_EQ(Lines(), (std::vector<std::string>{" Ann  Lunch", "  @ Bob  The minutes"}))
      << "the local copies keep their marks";
}

TEST_F(MailListTest, LocalCopiesNeverLookedAtAreMarkedWhenTheListLoads) {
  site_.Open();
  OpenFolder();
  ReadLine(1);
  ReadLine(0);
  std::filesystem::remove(SideFile());  // as a store made before the marks
  ReopenList();
  EXPECT_EQ(Lines()[1], "  @ Bob  The minutes");
  const std::string side = testing::ReadText(SideFile());
  EXPECT_NE(side.find("AAAA0002 1\n"), std::string::npos) << side;
  EXPECT_NE(side.find("AAAA0001 0\n"), std::string::npos) << side;

  // What the side file says is what the list shows: no message is read again.
  testing::WriteText(SideFile(), "AAAA0002 1\nAAAA0001 1\n");
  ReopenList();
  EXPECT_EQ(Lines()[0], "  @ Ann  Lunch") << "taken from the side file";
  // Lines that do not read are passed over.
  testing::WriteText(SideFile(), "AAAA0001\nAAAA0002 7\n/etc 1\nAAAA0001 0\n");
  ReopenList();
  EXPECT_EQ(Lines(), (std::vector<std::string>{" Ann  Lunch", "  @ Bob  The minutes"}));
}

TEST_F(MailListTest, ReadingAndMarkingWorkOnTheStatusLetterBesideTheMark) {
  site_.Open();
  OpenFolder();
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  ASSERT_TRUE(Press(site_.MailListWindow(), kDelete));  // fetched unshown, and marked
  EXPECT_EQ(Lines()[1], "D @ Bob  The minutes");
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  ASSERT_TRUE(Press(site_.MailListWindow(), kDelete));
  EXPECT_EQ(Lines()[1], "  @ Bob  The minutes") << "the deletion mark undone, the file mark kept";

  // A new message whose copy is on disk already: reading it clears its N.
  site_.server().Deliver(42, "AAAA0003", kWithFiles, "Cy  Again");
  OpenFolder();
  testing::WriteText(site_.LocalMessage("AAAA0003"), kWithFiles);
  ReopenList();
  ASSERT_EQ(Lines()[2], "N @ Cy  Again");
  ReadLine(2);
  EXPECT_EQ(Lines()[2], "  @ Cy  Again");
  EXPECT_EQ(testing::ReadBytes(site_.LocalIndex())[2 * 150 + 20], ' ') << "read in the index";
}

TEST_F(MailListTest, AMessageCompactedAwayLeavesTheSideFile) {
  site_.Open();
  OpenFolder();
  ReadLine(1);
  ASSERT_TRUE(Press(site_.MailListWindow(), kDelete));  // the message read
  ReopenList();                                         // compacts
  EXPECT_EQ(Lines(), std::vector<std::string>{"NAnn  Lunch"});
  ReopenList();
  EXPECT_EQ(testing::ReadText(SideFile()), "") << "its line went with the message";
}

// ---- Keeping the list current -------------------------------------------------------

std::size_t Count(const std::vector<std::uint16_t>& codes, Command code) {
  return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), Code(code)));
}

TEST_F(MailListTest, BringingTheListToTheFrontShowsMailThatArrivedMeanwhile) {
  site_.Open();
  OpenFolder();
  ASSERT_TRUE(Press(site_.MailListWindow(), kCompose));
  site_.TakeTerminalCodes();
  site_.server().Deliver(42, "AAAA0003", kPlain, "Cy  Tea");

  ASSERT_TRUE(site_.ui().Focus(site_.MailListWindow()));
  site_.Run();
  EXPECT_EQ(site_.TakeTerminalCodes(), std::vector<std::uint16_t>{Code(Command::FolderRequest)});
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_EQ(Lines()[2], "NCy  Tea");
  EXPECT_EQ(site_.ui().Control(List())->selection, 0) << "the selection stays where it was";

  // Nothing new: asked again, and the list is left as the caller had it.
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));
  ASSERT_TRUE(site_.ui().Focus(site_.ui().FindWindow("MailCompose")));
  ASSERT_TRUE(site_.ui().Focus(site_.MailListWindow()));
  site_.Run();
  EXPECT_EQ(site_.TakeTerminalCodes(), std::vector<std::uint16_t>{Code(Command::FolderRequest)});
  EXPECT_EQ(site_.ui().Control(List())->selection, 1);
}

TEST_F(MailListTest, AListThatComesForwardBecauseAWindowClosedAsksNothing) {
  site_.Open();
  OpenFolder();
  ReadLine(0);
  ASSERT_TRUE(Press(site_.MailListWindow(), kCompose));
  site_.TakeTerminalCodes();
  ASSERT_TRUE(Press(site_.ui().FindWindow("MailCompose"), kClose));
  ASSERT_TRUE(Press(site_.ui().FindWindow("MailRead"), kClose));
  EXPECT_EQ(Count(site_.TakeTerminalCodes(), Command::FolderRequest), 0u);
}

TEST(MailListRefreshTest, NeverASecondFolderRequestWhileOneWaits) {
  testing::TempDir dir;
  testing::TerminalPlayer player(dir.path());
  player.Open();
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("Option"), kOpenFolder));
  player.Step();
  const auto codes = [&] {
    std::vector<std::uint16_t> sent;
    for (const auto& p : player.host().TakePackets()) sent.push_back(p.code());
    return sent;
  };
  EXPECT_EQ(Count(codes(), Command::FolderRequest), 1u);

  // The server has not answered: bringing the list forward asks nothing more.
  const Window list = player.FindWindow("MailList");
  ASSERT_TRUE(player.ui().Focus(player.FindWindow("Option")));
  ASSERT_TRUE(player.ui().Focus(list));
  player.Step();
  player.Step();
  EXPECT_EQ(Count(codes(), Command::FolderRequest), 0u);

  player.TransferFolder(testing::Record("MSG1", 'N', "one"));
  player.Step();
  EXPECT_EQ(Count(codes(), Command::FolderRequest), 0u) << "that wish was met by the answer";

  ASSERT_TRUE(player.ui().Focus(player.FindWindow("Option")));
  ASSERT_TRUE(player.ui().Focus(list));
  player.Step();
  EXPECT_EQ(Count(codes(), Command::FolderRequest), 1u);
}

}  // namespace
}  // namespace zeb
