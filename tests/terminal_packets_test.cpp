// The terminal module alone against packets a server could send: names
// that must not reach a path, texts longer than their fields, and the
// transfer packets' effect on the local store. The real zebterm.dll runs on
// the headless window layer with the terminal test host; the test plays the
// server.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "proto/commands.h"
#include "terminal/session/progress.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"
#include "tests/terminal_player.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::FilesIn;
using testing::Record;

// Plays the server for one session in a temporary directory. Receive and ReceiveData hand the
// module a packet and return its answer, host_->Process(1) gives it a timer step, and host_
// gathers the packets it sends until TakePackets empties them. What the module did is then read
// from those packets, from ui_ and from the files under dir_.
class TerminalPacketsTest : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so ui_ is still valid; it adds the check for
  // unexpected window events to every test of this fixture and of those derived from it.
  ~TerminalPacketsTest() override { EXPECT_TRUE(ui_.Unexpected().empty()) << ui_.TranscriptText(); }

  std::int16_t Receive(Command code, std::uint16_t value, std::string_view text) {
    return player_.Receive(code, value, text);
  }
  std::int16_t ReceiveData(Command code, std::string_view bytes) {
    return player_.ReceiveData(code, bytes);
  }
  void Open(std::string_view siteDir = "SITE.DIR", std::string_view folder = "zeb00042") {
    player_.Open(siteDir, folder);
  }

  // The order of these members matters: player_ is built from the path of dir_, and ui_ and host_
  // point into player_. Destruction runs backwards, so the session ends before its directory is
  // removed.
  testing::TempDir dir_;
  testing::TerminalPlayer player_{dir_.path()};
  ui::HeadlessUi& ui_ = player_.ui();
  testing::TerminalTestHost* host_ = &player_.host();
};

TEST_F(TerminalPacketsTest, FirstStepSaysHelloAndEachAnswerAsksTheNextQuestion) {
  host_->Process(1);
  Open();
  std::vector<std::uint16_t> codes;
  // No packet was taken since the start, so this is the whole opening exchange, in the order it
  // was sent.
  for (const auto& p : host_->packets()) {
    codes.push_back(p.code());
    EXPECT_EQ(p.length(), 6u) << "an empty text";
    EXPECT_EQ(p.value(), 0);
    EXPECT_EQ(p.session, 1u);
  }
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{80, 600, 107, 108, 808, 700, 8}));
  EXPECT_NE(ui_.FindWindow("Option"), 0u);
}

TEST_F(TerminalPacketsTest, ServerNamesThatAreNotPlainReachNoPath) {
  Open("..", "../zeb");
  // The store lies in the module directory itself; the folder name is empty.
  EXPECT_TRUE(testing::Exists(dir_ / "uucpmail"));
  // Seen from uucpmail, one step up is the module directory here, so this name taken as a path
  // would hit the running zebterm.dll itself.
  Receive(Command::MailBegin, 15, "..\\zebterm.dll");
  ReceiveData(Command::MailData, "overwritten?");
  Receive(Command::MailEnd, 1, "");
  EXPECT_EQ(testing::ReadBytes(dir_ / "zebterm.dll"),
            testing::ReadBytes(ZEB_TEST_MODULE_DIR "/zebterm.dll"));
  EXPECT_TRUE(FilesIn(dir_ / "uucpmail").empty());
  // A slash, a drive colon and a lone dot. The data and end packets still follow each refused
  // begin, and must leave no file either.
  for (const char* name : {"a/b.001", "C:x.001", "."}) {
    SCOPED_TRACE(name);
    Receive(Command::MailBegin, 0, name);
    ReceiveData(Command::MailData, "data");
    Receive(Command::MailEnd, 1, "");
    EXPECT_TRUE(FilesIn(dir_ / "uucpmail").empty());
  }
}

TEST_F(TerminalPacketsTest, AMessageTransferIsStoredByteForByte) {
  Open();
  Receive(Command::MailBegin, 12, "AAAA0001.001");
  const std::string part(240, 'x');
  ReceiveData(Command::MailData, part);
  // The length is given because a plain literal would stop at its leading zero byte; with it the
  // message is 240 + 6 = 246 bytes.
  ReceiveData(Command::MailData, std::string("\0\1tail", 6));
  Receive(Command::MailEnd, 1, "");
  EXPECT_EQ(testing::ReadText(dir_ / "SITE.DIR/uucpmail/AAAA0001.001"),
            part + std::string("\0\1tail", 6));
  EXPECT_TRUE(ui_.MessageBoxes().empty());
  EXPECT_EQ(ui_.FindWindow("MailRead"), 0u) << "stored without being shown";
}

TEST_F(TerminalPacketsTest, FolderTransfersAppendToTheLocalIndex) {
  Open();
  for (int transfer = 0; transfer < 2; ++transfer) {
    SCOPED_TRACE(transfer);
    Receive(Command::FolderBegin, 0, "");
    // One record's length of a single letter: 150 a's, then 150 b's, so a second transfer that
    // overwrote the first or went before it would show in the index.
    ReceiveData(Command::FolderData, std::string(150, 'a' + transfer));
    ReceiveData(Command::FolderEnd, "");
  }
  const std::string index = testing::ReadText(dir_ / "SITE.DIR/zeb00042.fld");
  EXPECT_EQ(index, std::string(150, 'a') + std::string(150, 'b'));
}

TEST_F(TerminalPacketsTest, TextsLongerThanTheirFieldsAreCut) {
  // These three packets take the place of Open(), which would send names of ordinary length.
  Receive(Command::Hello, 1, std::string(200, 'S'));
  Receive(Command::NetId, 200, std::string(200, 'n'));
  Receive(Command::FolderName, 200, std::string(200, 'f'));
  // The site directory name holds 12 characters; the folder name is kept
  // whole, whatever the user id made it.
  EXPECT_TRUE(testing::Exists(dir_ / (std::string(12, 'S') + "/uucpmail")));
  host_->Process(1);
  Receive(Command::FolderBegin, 0, "");
  // A transfer without records is enough for the index to exist. Its name is 200 + 4 = 204
  // characters, within the usual limit of 255 for a file name.
  Receive(Command::FolderEnd, 0, "");
  EXPECT_TRUE(
      testing::Exists(dir_ / (std::string(12, 'S') + "/" + std::string(200, 'f') + ".fld")));
}

TEST_F(TerminalPacketsTest, ExitEndsTheModuleAndOtherCodesAreIgnored) {
  Open();
  // Drops the packets of the opening, so that the check after the loop sees only answers to the
  // four codes.
  host_->TakePackets();
  // Raw numbers, up to the largest a 16-bit code can hold. The answer 1 means the module goes on;
  // Exit below gives 2.
  for (const std::uint16_t code : {0, 2, 999, 65535}) {
    EXPECT_EQ(host_->Command(1, testing::TerminalPacket(code, 1, "x")), 1);
  }
  EXPECT_TRUE(host_->TakePackets().empty());
  EXPECT_EQ(Receive(Command::Exit, 0, ""), 2);
}

TEST_F(TerminalPacketsTest, RefusalsAndOutcomesAreShownToTheCaller) {
  Open();
  // The value 0 in an end packet is a refusal, where the transfers that succeed in these tests end
  // with 1.
  Receive(Command::MailEnd, 0, "");
  Receive(Command::PostEnd, 0, "");
  ASSERT_EQ(ui_.MessageBoxes().size(), 2u);
  for (const auto& box : ui_.MessageBoxes()) {
    EXPECT_EQ(box.text, "Not enough balance");
    EXPECT_EQ(box.caption, "ZEB Mail");
  }
  std::string shown;
  // Registered before the packet is sent, because the dialog runs inside Receive; its text is
  // copied out while it is still open.
  ui_.ExpectDialog(5, [&](ui::RunningDialog& d) {
    shown = d.Text(201);
    d.Press(1);
  });
  Receive(Command::ChangeNetId, 0, "");
  EXPECT_EQ(shown, "Your UserID could NOT be changed");
}

}  // namespace
}  // namespace zeb

namespace zeb {
namespace {

// Starts each test with the folder's list asked for and no record transferred yet. The packets of
// that request are dropped, so a later check for none sees only what the test itself caused.
class TerminalFolderTest : public TerminalPacketsTest {
 protected:
  void SetUp() override {
    Open();
    ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("Option"), 3));  // "Open mail folder"
    host_->Process(1);
    host_->TakePackets();
  }
  void Transfer(const std::string& records) { player_.TransferFolder(records); }
  // Read from disk at each call, so records still held in the module's memory do not show.
  std::string Index() { return testing::ReadText(dir_ / "SITE.DIR/zeb00042.fld"); }
};

TEST_F(TerminalFolderTest, ClosingTheListDuringATransferLosesNoRecord) {
  Transfer(Record("MSG0", 'N', "zero") + Record("MSG1", 'N', "one"));
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 303));  // mark MSG0
  Receive(Command::FolderBegin, 0, "");
  ReceiveData(Command::FolderData, Record("MSG2", 'N', "two"));
  // The list closes between two data packets, with MSG0 marked and MSG3 still to come: a
  // compaction started here would rewrite an index that the transfer is still appending to.
  ASSERT_TRUE(ui_.PressCloseBox(ui_.FindWindow("MailList")));
  ReceiveData(Command::FolderData, Record("MSG3", 'N', "three"));
  ReceiveData(Command::FolderEnd, "");
  // The compaction waited for the transfer: MSG0 is dropped, nothing else.
  EXPECT_EQ(Index(), Record("MSG1", 'N', "one") + Record("MSG2", 'N', "two") +
                         Record("MSG3", 'N', "three"));
}

TEST_F(TerminalFolderTest, RecordsReachTheIndexWholeInBlocksAndAllOfThemAtEachStep) {
  std::string records;
  for (int n = 0; n < 1000; ++n) records += Record("M" + std::to_string(n), 'N', "m");
  const std::string last = Record("LAST", 'N', "the last");
  // 1000 records of 150 bytes and 100 bytes of another make 150100 bytes. Pieces of 240 do not
  // line up with records: the first holds record 0 and 90 bytes of record 1.
  const std::string sent = records + last.substr(0, 100);  // the last one begun only
  Receive(Command::FolderBegin, 0, "");
  for (std::size_t at = 0; at < sent.size(); at += 240) {
    ReceiveData(Command::FolderData, sent.substr(at, 240));
    const std::string index = Index();
    ASSERT_EQ(index.size() % 150, 0u) << "whole records only, at " << at;
    // What is on disk must be a prefix of what was sent. An index longer than `records` fails too,
    // since substr stops at the end of `records`.
    ASSERT_EQ(index, records.substr(0, index.size())) << "in order, at " << at;
  }
  EXPECT_LT(Index().size(), records.size()) << "a block is still being gathered";
  host_->Process(1);  // a step of the host's timer
  EXPECT_EQ(Index(), records) << "every whole record received is on disk after a step";
  // The 100 bytes kept in memory across the step and these 50 make the last record whole.
  ReceiveData(Command::FolderData, last.substr(100));
  ReceiveData(Command::FolderEnd, "");
  EXPECT_EQ(Index(), records + last);
  const std::optional<ui::ControlInfo> list = ui_.Control(ui_.FindWindow("MailList"), 0);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->lines.size(), 1001u);
  // A line is the record's status letter followed directly by its subject.
  EXPECT_EQ(list->lines[0].text, "Nm");
  EXPECT_EQ(list->lines[1000].text, "Nthe last");
}

TEST_F(TerminalFolderTest, ABaseNameThatIsNotPlainNamesNoFile) {
  // The bait: from SITE.DIR/uucpmail, "..\..\vi" with ".001" added leads to this file. Reading,
  // marking and compacting are each tried on the record, and none may touch it.
  testing::WriteText(dir_ / "vi.001", "not the store's");
  Transfer(Record("..\\..\\vi", 'N', "hostile"));
  host_->TakePackets();
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 317));  // read it
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 303));  // mark it
  EXPECT_TRUE(host_->TakePackets().empty()) << "nothing is asked for it";
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("MailList"), 301));  // close: compaction
  EXPECT_EQ(testing::ReadText(dir_ / "vi.001"), "not the store's");
  EXPECT_EQ(Index(), "") << "the marked record is dropped all the same";
}

// The status line is told of the progress a few dozen times a second at
// most, and shows at the end, and after a pause, what it would have shown
// had it been told every turn.
TEST_F(TerminalPacketsTest, TheProgressDisplayIsThrottledWithoutChangingWhereItEnds) {
  Open();
  const std::vector<std::string>& status = host_->status();
  // Counted after the opening, so that its own status texts are left out.
  const std::size_t before = status.size();
  constexpr int kPieces = 2000;  // a turn each
  const auto start = std::chrono::steady_clock::now();
  Receive(Command::MailBegin, 12, "AAAA0001.001");
  for (int k = 0; k < kPieces; ++k) ReceiveData(Command::MailData, std::string(240, 'x'));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::size_t shown = status.size() - before;
  EXPECT_GE(shown, static_cast<std::size_t>(terminal::kSpinBurst)) << "a burst shows at once";
  // The bound grows with the time measured, so a slow machine, which rightly shows more turns,
  // does not fail. The 1 leaves room for a turn at the edge of the interval.
  EXPECT_LE(shown, terminal::kSpinBurst + terminal::kSpinRate * seconds + 1);

  // Two display intervals at kSpinRate turns a second, enough for the next step to be allowed to
  // show a turn held back.
  std::this_thread::sleep_for(std::chrono::milliseconds(2000 / terminal::kSpinRate));
  host_->Process(1);  // the host's timer, after a pause
  const char* const turns[] = {"|", "/", "--", "\\", "--", "/", "--", "\\"};
  // 2000 % 8 is 0, so "|" is expected: the turns not shown were still counted.
  EXPECT_EQ(status.back(), turns[kPieces % 8]) << "the turn the display has reached";
  Receive(Command::MailEnd, 1, "");
  EXPECT_EQ(status.back(), "") << "the end shows the caption saved at the start";
  // 2000 pieces of 240 bytes are 480000 bytes; throttling the display drops no data.
  EXPECT_EQ(testing::ReadText(dir_ / "SITE.DIR/uucpmail/AAAA0001.001").size(), kPieces * 240u);
}

TEST_F(TerminalPacketsTest, TheDialogsCloseBoxesEndThem) {
  Open();
  host_->TakePackets();
  ui_.ExpectDialog(1, [](ui::RunningDialog& d) { d.ui().PressCloseBox(d.handle()); });
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("Option"), 305));
  host_->Process(1);
  EXPECT_TRUE(host_->TakePackets().empty()) << "closing dialog 1 answers No";

  ui_.ExpectDialog(1, [](ui::RunningDialog& d) { d.Press(1); });
  // The first dialog is accepted this time, and a name is typed before the second is closed, so a
  // close box that acted as OK would send a packet with "newname".
  ui_.ExpectDialog(2, [](ui::RunningDialog& d) {
    d.Type(102, "newname");
    d.ui().PressCloseBox(d.handle());
  });
  ASSERT_TRUE(ui_.PressButton(ui_.FindWindow("Option"), 305));
  host_->Process(1);
  EXPECT_TRUE(host_->TakePackets().empty()) << "closing dialog 2 cancels";

  bool ended = false;
  ui_.ExpectDialog(5, [&](ui::RunningDialog& d) {
    d.ui().PressCloseBox(d.handle());
    // Read inside the handler, right after the close box, so it is the close box that ended the
    // dialog and not the handler's return.
    ended = d.ended();
  });
  Receive(Command::ChangeNetId, 1, "");
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace zeb
