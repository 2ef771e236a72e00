// The caller's mail on the caller's disk stays true, tried as a caller
// would: reading while mail arrives, closing windows at the wrong moment,
// clicking twice, a transfer cut off, a site with more than 99999 users.
// Both real modules linked through the test hosts where the server's part
// matters, the terminal module alone with the test playing the server where
// the packets must come in an unlucky order; the files on disk are checked
// afterwards.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui.h"
#include "proto/commands.h"
#include "terminal/ui/command_ids.h"
#include "tests/support/linked_site.h"
#include "tests/terminal_player.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::FilesIn;
using testing::LinkedSite;
using testing::Record;
using testing::TerminalPlayer;
using ui::Window;

using terminal::kChangeNetId;
using terminal::kClose;
using terminal::kDelete;
using terminal::kOpenFolder;
using terminal::kRead;
using terminal::kText;
using terminal::kToggleHeaders;

std::size_t Count(const std::vector<std::uint16_t>& codes, Command command) {
  return static_cast<std::size_t>(std::count(codes.begin(), codes.end(), Code(command)));
}

// The index's records; it must hold whole ones.
testing::FolderRecords ReadIndex(const std::string& path) {
  testing::FolderRecords folder = testing::ReadFolder(path);
  EXPECT_TRUE(folder.whole) << path << " holds a torn record";
  return folder;
}

std::vector<std::string> Lines(ui::HeadlessUi& ui, Window listWindow) {
  std::vector<std::string> lines;
  const std::optional<ui::ControlInfo> list = ui.Control(listWindow, 0);
  if (list) {
    for (const ui::ListLine& line : list->lines) lines.push_back(line.text);
  }
  return lines;
}

// Both modules linked: a caller whose site has delivered three messages.
class LinkedMailTest : public ::testing::Test {
 protected:
  explicit LinkedMailTest(std::int32_t userId = 42) : site_(userId) {}
  void SetUp() override {
    site_.server().WriteRegister(site_.userId() + 1);
    site_.Open();
    for (const char* n : {"1", "2", "3"}) {
      site_.server().Deliver(
          site_.userId(), std::string("AAAA000") + n,
          std::string("From: ann@example.org\nSubject: ") + n + "\n\nbody of message " + n + "\n",
          std::string("Ann  message ") + n);
    }
  }
  void TearDown() override {
    EXPECT_TRUE(site_.ui().Unexpected().empty()) << site_.ui().TranscriptText();
  }

  // A caller's action, and what the link then carries.
  void Press(Window window, int id) {
    ASSERT_TRUE(site_.ui().PressButton(window, id));
    site_.Run();
  }
  void OpenFolder() { Press(site_.OptionWindow(), kOpenFolder); }
  Window List() { return ui::GetControl(site_.MailListWindow(), 0); }
  Window Reader() { return site_.ui().FindWindow("MailRead"); }
  std::string ReaderText() { return site_.ui().Control(Reader(), kText)->text; }
  testing::FolderRecords Index() { return ReadIndex(site_.LocalIndex()); }

  LinkedSite site_;
};

// The terminal alone, the test playing the server.
class PlayedMailTest : public ::testing::Test {
 protected:
  ~PlayedMailTest() override {
    EXPECT_TRUE(player_->ui().Unexpected().empty()) << player_->ui().TranscriptText();
  }

  // A new session of the same caller on the same disk, the folder opened
  // and the server's new records transferred.
  void NewSession(const std::string& records = {}) {
    player_.reset();
    player_ = std::make_unique<TerminalPlayer>(dir_.path());
    player_->Open();
    OpenFolder(records);
  }
  void OpenFolder(const std::string& records) {
    ASSERT_TRUE(ui().PressButton(player_->FindWindow("Option"), kOpenFolder));
    player_->Step();
    player_->TransferFolder(records);
  }
  void Press(const char* windowClass, int id) {
    ASSERT_TRUE(ui().PressButton(player_->FindWindow(windowClass), id));
  }
  // The packets the module has sent since the last look, as codes.
  std::vector<std::uint16_t> Sent() {
    std::vector<std::uint16_t> codes;
    for (const auto& p : player_->host().TakePackets()) codes.push_back(p.code());
    return codes;
  }
  // The caller's other terminal program rewrote the folder, compacting it:
  // `count` records from `first` on are left.
  void LeaveRecords(std::size_t first, std::size_t count) {
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(Store("zeb00042.fld"));
    const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(150 * first);
    testing::WriteBytes(Store("zeb00042.fld"),
                        {from, from + static_cast<std::ptrdiff_t>(150 * count)});
  }
  ui::HeadlessUi& ui() { return player_->ui(); }
  Window List() { return ui::GetControl(player_->FindWindow("MailList"), 0); }
  std::string Store(const std::string& name) const { return dir_ / ("SITE.DIR/" + name); }
  testing::FolderRecords Index() const { return ReadIndex(Store("zeb00042.fld")); }
  std::vector<std::string> Messages() const { return FilesIn(Store("uucpmail")); }
  std::vector<std::string> Notices() {
    std::vector<std::string> texts;
    for (const auto& box : ui().MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  testing::TempDir dir_;
  std::unique_ptr<TerminalPlayer> player_ = [this] {
    auto player = std::make_unique<TerminalPlayer>(dir_.path());
    player->Open();
    return player;
  }();
};

std::string Message(const std::string& body) {
  return "From: ann@example.org\nSubject: s\n\n" + body + "\n";
}

}  // namespace
}  // namespace zeb

// Delete removes the message the caller is reading, never another: the
// reader and the list follow the message across reloads, not its position.
namespace zeb {
namespace {

TEST_F(LinkedMailTest, NewMailWhileReadingLeavesDeleteOnTheMessageRead) {
  OpenFolder();
  ASSERT_TRUE(site_.ui().SelectLine(List(), 2));
  Press(site_.MailListWindow(), kRead);
  ASSERT_NE(ReaderText().find("body of message 3"), std::string::npos);

  site_.server().Deliver(42, "AAAA0004", "From: bob@example.org\n\nfourth\n", "Bob  four");
  OpenFolder();  // the list is reloaded with the new mail
  EXPECT_EQ(site_.ui().Control(List())->selection, 2) << "the list stays on the message read";
  EXPECT_EQ(site_.ui().Info(Reader())->title, "Internet e-mail: 3 of 4");

  Press(Reader(), kDelete);  // marks it, and the reader goes on to the next
  EXPECT_EQ(Index().statuses, "NND ") << "the message read is marked, the first is not";
}

TEST_F(PlayedMailTest, ACompactionElsewhereMovesTheReaderWithItsMessage) {
  OpenFolder(Record("MSGA", 'N', "a") + Record("MSGB", 'N', "b") + Record("MSGC", 'N', "c"));
  for (const char* name : {"MSGA", "MSGB", "MSGC"}) {
    player_->TransferMessage(std::string(name) + ".001", Message(std::string("text of ") + name));
  }
  ASSERT_TRUE(ui().SelectLine(List(), 2));
  Press("MailList", kRead);
  LeaveRecords(1, 2);  // MSGA goes
  player_->TransferFolder(Record("MSGD", 'N', "d"));

  const Window reader = player_->FindWindow("MailRead");
  ASSERT_NE(reader, 0u);
  EXPECT_EQ(ui().Control(List())->selection, 1);
  EXPECT_EQ(ui().Info(reader)->title, "Internet e-mail: 2 of 3");
  Press("MailRead", kDelete);
  EXPECT_EQ(Index().names, (std::vector<std::string>{"MSGB", "MSGC", "MSGD"}));
  EXPECT_EQ(Index().statuses, "ND ") << "MSGC, the message read, is marked; MSGB is not";
}

TEST_F(PlayedMailTest, AReaderWhoseMessageHasGoneIsClosedWithANotice) {
  OpenFolder(Record("MSGA", 'N', "a") + Record("MSGB", 'N', "b"));
  player_->TransferMessage("MSGB.001", Message("b"));
  ASSERT_TRUE(ui().SelectLine(List(), 1));
  Press("MailList", kRead);
  LeaveRecords(0, 1);  // MSGB goes
  player_->TransferFolder("");
  EXPECT_EQ(player_->FindWindow("MailRead"), 0u);
  EXPECT_EQ(Notices(), (std::vector<std::string>{
                           "The message you were reading is no longer in your folder; the "
                           "reader is closed."}));
  EXPECT_EQ(ui().Control(List())->selection, 0);
}

}  // namespace
}  // namespace zeb

// Every request the caller confirmed is carried out once, in order, and its
// answer reaches the window that asked, or the caller is told.
namespace zeb {
namespace {

TEST_F(LinkedMailTest, ClosingTheReaderKeepsTheFolderRequestWaiting) {
  OpenFolder();
  Press(site_.MailListWindow(), kRead);
  site_.server().Deliver(42, "AAAA0004", "From: bob@example.org\n\nfourth\n", "Bob  four");
  site_.TakeTerminalCodes();
  ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
  ASSERT_TRUE(site_.ui().PressButton(Reader(), kClose));  // before the request went out
  site_.Run();
  EXPECT_EQ(site_.TakeTerminalCodes(), std::vector<std::uint16_t>{Code(Command::FolderRequest)});
  EXPECT_EQ(Lines(site_.ui(), site_.MailListWindow()).size(), 4u);
  EXPECT_EQ(Index().names.size(), 4u);
}

TEST_F(LinkedMailTest, NetIdChangesAndTheFolderGoOutOnceEachInOrder) {
  std::vector<std::string> confirmations;
  for (const char* netId : {"annfirst", "annsecond"}) {
    site_.ui().ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
    site_.ui().ExpectDialog(2, [netId](ui::RunningDialog& d) {
      d.Type(102, netId);
      d.Press(1);
    });
    site_.ui().ExpectDialog(5, [&](ui::RunningDialog& d) {
      confirmations.push_back(d.Text(201));
      d.Press(1);
    });
    ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kChangeNetId));
  }
  ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kOpenFolder));
  site_.TakeTerminalCodes();
  site_.Run();  // only now do the three requests go out

  EXPECT_EQ(site_.TakeTerminalCodes(),
            (std::vector<std::uint16_t>{Code(Command::ChangeNetId), Code(Command::ChangeNetId),
                                        Code(Command::FolderRequest)}));
  EXPECT_EQ(confirmations, (std::vector<std::string>{"Your UserID has been changed",
                                                     "Your UserID has been changed"}));
  EXPECT_EQ(site_.serverHost().User(42)->netId, "annsecond");
  EXPECT_EQ(Lines(site_.ui(), site_.MailListWindow()).size(), 3u);
  std::string address;
  site_.ui().ExpectDialog(1, [&](ui::RunningDialog& d) {
    address = d.Text(3);
    d.Press(2);
  });
  ASSERT_TRUE(site_.ui().PressButton(site_.OptionWindow(), kChangeNetId));
  EXPECT_EQ(address, "annsecond@mybbs.example");
}

TEST_F(LinkedMailTest, OfTwoFetchesUnderWayTheReaderShowsTheOneAskedForLast) {
  OpenFolder();
  ASSERT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kRead));  // line 0
  ASSERT_TRUE(site_.ui().SelectLine(List(), 1));                       // the reader follows: line 1
  site_.Run();
  EXPECT_NE(ReaderText().find("body of message 2"), std::string::npos) << ReaderText();
  EXPECT_EQ(site_.ui().Info(Reader())->title, "Internet e-mail: 2 of 3");
  EXPECT_TRUE(testing::Exists(site_.LocalMessage("AAAA0001"))) << "stored, not shown";
  EXPECT_TRUE(testing::Exists(site_.LocalMessage("AAAA0002")));
}

TEST_F(LinkedMailTest, ADoubleClickFetchesTheMessageOnce) {
  OpenFolder();
  Press(site_.MailListWindow(), kRead);
  site_.TakeTerminalCodes();
  ASSERT_TRUE(site_.ui().DoubleClickLine(List(), 1));  // selects (the reader reads), then reads
  site_.Run();
  EXPECT_EQ(site_.TakeTerminalCodes(), std::vector<std::uint16_t>{Code(Command::FetchMail)});
  EXPECT_NE(ReaderText().find("body of message 2"), std::string::npos);
  EXPECT_TRUE(site_.ui().MessageBoxes().empty());
}

TEST_F(LinkedMailTest, AMessageTheServerDoesNotSendIsToldOnItsNextAnswer) {
  OpenFolder();
  // The caller's other terminal program fetched it meanwhile.
  ASSERT_TRUE(std::filesystem::remove(site_.server().MailDir() + "/AAAA0001.001"));
  Press(site_.MailListWindow(), kRead);
  EXPECT_TRUE(site_.ui().MessageBoxes().empty()) << "no answer yet";
  OpenFolder();  // answered: the fetch before it was not
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u);
  EXPECT_EQ(site_.ui().MessageBoxes()[0].text,
            "The server did not send the message you asked to read, so it cannot be shown.");
  EXPECT_EQ(site_.ui().MessageBoxes()[0].caption, "ZEB Mail");
  site_.TakeTerminalCodes();
  Press(site_.MailListWindow(), kRead);
  EXPECT_EQ(site_.TakeTerminalCodes(), std::vector<std::uint16_t>{Code(Command::FetchMail)})
      << "asked again: the first request is over";
}

TEST_F(PlayedMailTest, ARequestTheQueueCannotHoldIsRefusedWithANotice) {
  std::string records;
  for (int n = 0; n < 520; ++n) records += Record("M" + std::to_string(n), 'N', "m");
  OpenFolder(records);
  Sent();
  for (int n = 0; n < 520; ++n) Press("MailList", kDelete);  // each fetches, the server silent
  ASSERT_EQ(Notices().size(), 520u - 511u);
  EXPECT_NE(Notices()[0].find("could not be made"), std::string::npos);
  for (int n = 0; n < 520; ++n) player_->Step();
  const std::vector<std::uint16_t> sent = Sent();
  EXPECT_EQ(sent.size(), 511u);
  EXPECT_EQ(Count(sent, Command::FetchMail), 511u);
  EXPECT_EQ(Index().statuses, std::string(520, 'D')) << "every mark is kept all the same";
}

}  // namespace
}  // namespace zeb

// The index is never torn: a partial record is dropped before anything is
// appended, and a compaction that waited runs even when the session ends.
namespace zeb {
namespace {

TEST_F(LinkedMailTest, ATornIndexIsMendedOnceBeforeNewRecordsAreAppended) {
  std::string torn;
  for (const char* name : {"OLD0", "OLD1", "OLD2"}) {
    torn += Record(name, ' ', std::string("kept ") + name);
  }
  torn.resize(2 * 150 + 149);  // a crash in the middle of OLD2
  testing::WriteText(site_.LocalIndex(), torn);
  OpenFolder();
  EXPECT_EQ(Index().names,
            (std::vector<std::string>{"OLD0", "OLD1", "AAAA0001", "AAAA0002", "AAAA0003"}));
  EXPECT_EQ(Lines(site_.ui(), site_.MailListWindow()),
            (std::vector<std::string>{" kept OLD0", " kept OLD1", "NAnn  message 1",
                                      "NAnn  message 2", "NAnn  message 3"}));
  site_.server().Deliver(42, "AAAA0004", "From: bob@example.org\n\nfourth\n", "Bob  four");
  OpenFolder();
  EXPECT_EQ(Index().names.size(), 6u);
  ASSERT_EQ(site_.ui().MessageBoxes().size(), 1u) << "told once";
  EXPECT_NE(site_.ui().MessageBoxes()[0].text.find("damaged record"), std::string::npos);
}

TEST_F(PlayedMailTest, AWaitingCompactionRunsWhenTheSessionEndsMidTransfer) {
  OpenFolder(Record("MSGA", 'N', "a") + Record("MSGB", 'N', "b"));
  player_->TransferMessage("MSGA.001", Message("a"));
  Press("MailList", kDelete);  // MSGA
  Press("Option", kOpenFolder);
  player_->Step();
  player_->Receive(Command::FolderBegin, 0);
  // MSGC whole, MSGD begun: the link ends in the middle of it.
  const std::string pieces = Record("MSGC", 'N', "c") + Record("MSGD", 'N', "d").substr(0, 90);
  player_->ReceiveData(Command::FolderData, pieces);
  ASSERT_TRUE(ui().PressCloseBox(player_->FindWindow("MailList")));
  EXPECT_EQ(Index().names.size(), 3u) << "the compaction waits for the transfer";
  player_->End();
  EXPECT_EQ(Index().names, (std::vector<std::string>{"MSGB", "MSGC"}));
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zeb

// Read status is right after a reload: read when it was shown in either
// view, not fetched when its transfer was cut off, never new.
namespace zeb {
namespace {

TEST_F(PlayedMailTest, AMessageShownInEitherViewComesBackRead) {
  for (const bool fullView : {false, true}) {
    SCOPED_TRACE(fullView);
    const std::string base = fullView ? "FULL" : "PART";
    // On the disk already, its record still new (an older terminal left it so).
    player_->TransferMessage(base + ".001", Message("shown"));
    OpenFolder(Record(base, 'N', base));
    ASSERT_TRUE(ui().SelectLine(List(), static_cast<int>(Index().names.size()) - 1));
    Press("MailList", kRead);
    if (fullView) {
      ui().QueuePopupChoice(kToggleHeaders);
      ASSERT_TRUE(ui().RightClick(player_->FindWindow("MailRead"), {50, 20}));
    }
    Press("MailList", kClose);
    NewSession();
    EXPECT_EQ(Index().statuses.back(), ' ');
    EXPECT_EQ(Lines(ui(), player_->FindWindow("MailList")).back(), " " + base);
  }
}

TEST_F(PlayedMailTest, AFetchCutOffLeavesNoMessageAndIsAskedForAgain) {
  OpenFolder(Record("MSGA", 'N', "a"));
  Press("MailList", kRead);
  player_->Step();
  player_->Receive(Command::MailBegin, 12, "MSGA.001");
  player_->ReceiveData(Command::MailData, std::string(240, 'x'));
  player_->End();  // the link ends in the middle of the message
  EXPECT_EQ(Messages(), std::vector<std::string>{}) << "no torn message, no transfer file";

  NewSession();
  EXPECT_EQ(Index().statuses, " ") << "read, not new";
  Sent();
  Press("MailList", kRead);
  player_->Step();
  const auto sent = player_->host().TakePackets();
  ASSERT_EQ(sent.size(), 1u) << "not fetched: it is asked for again";
  EXPECT_EQ(sent[0].text(), "MSGA.001");
  player_->TransferMessage("MSGA.001", Message("whole at last"));
  EXPECT_NE(ui().Control(player_->FindWindow("MailRead"), kText)->text.find("whole at last"),
            std::string::npos);
  EXPECT_EQ(Messages(), std::vector<std::string>{"MSGA.001"});
}

// The server names another site directory in the middle of a message: the
// transfer still ends in the store it began in, and leaves nothing there.
TEST_F(PlayedMailTest, ASiteDirectoryChangedMidTransferLeavesNoTransferFile) {
  OpenFolder(Record("MSGA", 'N', "a"));
  Press("MailList", kRead);
  player_->Step();
  player_->Receive(Command::MailBegin, 12, "MSGA.001");
  player_->ReceiveData(Command::MailData, std::string(240, 'x'));
  player_->Receive(Command::Hello, 1, "OTHER.DIR");
  player_->End();
  EXPECT_EQ(Messages(), std::vector<std::string>{}) << "no transfer file, no torn message";
  EXPECT_EQ(FilesIn(dir_ / "OTHER.DIR/uucpmail"), std::vector<std::string>{});
}

// A message the server names like a transfer file is not kept: under its
// name it would read as one cut off, and a later transfer of the message it
// seems to belong to would take its place.
TEST_F(PlayedMailTest, AMessageNamedLikeATransferFileIsNotKept) {
  OpenFolder(Record("MSGA", 'N', "a"));
  player_->TransferMessage("MSGA.001.part", Message("a look-alike"));
  player_->End();
  EXPECT_EQ(Messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zeb

// No orphan files: a message whose record was compacted away while it was
// being fetched is not kept.
namespace zeb {
namespace {

TEST_F(LinkedMailTest, MarkingAnUnfetchedMessageAndClosingAtOnceLeavesNoStrayFile) {
  OpenFolder();
  ASSERT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kDelete));  // asks for AAAA0001
  ASSERT_TRUE(site_.ui().PressButton(site_.MailListWindow(), kClose));   // compacts at once
  site_.Run();  // the fetch goes out and its answer arrives
  EXPECT_EQ(Count(site_.TakeTerminalCodes(), Command::FetchMail), 1u);
  EXPECT_FALSE(testing::Exists(site_.server().MailDir() + "/AAAA0001.001"))
      << "the fetch emptied the server all the same";
  EXPECT_EQ(FilesIn(site_.LocalDir() + "/uucpmail"), std::vector<std::string>{});
  EXPECT_EQ(Index().names, (std::vector<std::string>{"AAAA0002", "AAAA0003"}));
}

}  // namespace
}  // namespace zeb

// Any user id: the whole folder name the server sends names the caller's
// local folder.
namespace zeb {
namespace {

class LargeUserIdTest : public LinkedMailTest {
 protected:
  LargeUserIdTest() : LinkedMailTest(123456) {}
};

TEST_F(LargeUserIdTest, User123456AndUser12345KeepSeparateFolders) {
  // User 12345 called from this computer before.
  const std::string theirs = site_.LocalDir() + "/zeb12345.fld";
  testing::WriteText(theirs, Record("THEIRS01", 'N', "for user 12345"));
  OpenFolder();
  EXPECT_EQ(site_.LocalIndex(), site_.LocalDir() + "/zeb123456.fld");
  EXPECT_EQ(Index().names, (std::vector<std::string>{"AAAA0001", "AAAA0002", "AAAA0003"}));
  EXPECT_EQ(Lines(site_.ui(), site_.MailListWindow()).size(), 3u);
  EXPECT_EQ(testing::ReadText(theirs), Record("THEIRS01", 'N', "for user 12345"));
}

}  // namespace
}  // namespace zeb

// What the server sends twice is kept once; a folder index the server may
// only read is still delivered.
namespace zeb {
namespace {

// Drops this thread's power to write files whose mode forbids it (a test
// run as root has it), so a read-only file is read-only; restored after.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    dropped[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    syscall(SYS_capset, &header_, dropped);
  }
  ~WithoutFileOverride() { syscall(SYS_capset, &header_, saved_); }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
};

TEST_F(LinkedMailTest, AReadOnlyServerFolderIsDeliveredAndItsResentRecordsKeptOnce) {
  ASSERT_EQ(chmod(site_.server().IndexPath(42).c_str(), 0444), 0);
  {
    WithoutFileOverride readOnly;
    OpenFolder();
    OpenFolder();  // the server cannot empty its index: the same records again
  }
  EXPECT_EQ(Index().names, (std::vector<std::string>{"AAAA0001", "AAAA0002", "AAAA0003"}));
  EXPECT_EQ(Lines(site_.ui(), site_.MailListWindow()).size(), 3u);
  const auto& log = site_.serverHost().log();
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) {
                           return line.find("Could not empty") != std::string::npos;
                         }),
            log.end());
}

TEST_F(PlayedMailTest, RecordsAndMessagesSentTwiceAreKeptOnce) {
  OpenFolder(Record("MSGA", 'N', "a") + Record("MSGB", 'N', "b") + Record("MSGA", 'N', "a"));
  player_->TransferFolder(Record("MSGB", 'N', "b") + Record("MSGC", 'N', "c"));
  EXPECT_EQ(Index().names, (std::vector<std::string>{"MSGA", "MSGB", "MSGC"}));
  EXPECT_EQ(Lines(ui(), player_->FindWindow("MailList")).size(), 3u);

  player_->TransferMessage("MSGA.001", Message("cut short by a read error"));
  player_->TransferMessage("MSGA.001", Message("sent again, whole"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"MSGA.001"});
  EXPECT_EQ(testing::ReadText(Store("uucpmail/MSGA.001")), Message("sent again, whole"));
}

}  // namespace
}  // namespace zeb
