// The terminal's store on a disk that fails it: full (a small tmpfs, else
// a file size limit) or read-only (a read-only bind mount, else
// permissions), with the real terminal module and the test playing the
// server. Whatever the disk does not take, the store keeps what it held
// (whole records, whole messages, nothing half written) and the caller is
// told in a message box.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/ui/command_ids.h"
#include "tests/support/small_disk.h"
#include "tests/terminal_player.h"

namespace zeb {
namespace {

using testing::Record;
using testing::TerminalPlayer;

constexpr std::size_t kPage = 4096;
// Room for one page of the folder (27 records) and one page more.
constexpr std::size_t kTwoPages = 27 * 150 + 50;

std::string Text(const std::string& base, std::size_t size) {
  return "From: ann@example.org\nSubject: " + base + "\n\n" + std::string(size, 'b') + "\n";
}

class TerminalDiskTest : public ::testing::Test {
 protected:
  TerminalDiskTest() {
    testing::CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", dir_ / "zebterm.dll");
    testing::MakeDirs(Store());
  }

  std::string Store() const { return dir_ / "SITE.DIR"; }
  std::string Index() const { return Store() + "/zeb00042.fld"; }
  std::string Message(const std::string& base) const {
    return Store() + "/uucpmail/" + base + ".001";
  }

  // A folder of `count` records OLD0, OLD1, ..., each with its message
  // when `messages`.
  void WriteFolder(int count, bool messages) {
    testing::MakeDirs(Store() + "/uucpmail");
    std::string records;
    for (int n = 0; n < count; ++n) {
      const std::string base = "OLD" + std::to_string(n);
      records += Record(base, ' ', "old");
      if (messages) testing::WriteText(Message(base), Text(base, 10));
    }
    testing::WriteText(Index(), records);
  }

  // Every file of the store, by its length and a hash of what it holds.
  std::map<std::string, std::string> Files() const {
    const auto summary = [](const std::string& text) {
      return std::to_string(text.size()) + " bytes, hash " +
             std::to_string(std::hash<std::string>()(text));
    };
    std::map<std::string, std::string> files{{"index", summary(testing::ReadText(Index()))}};
    for (const std::string& name : testing::FilesIn(Store() + "/uucpmail")) {
      files[name] = summary(testing::ReadText(Store() + "/uucpmail/" + name));
    }
    return files;
  }

  void OpenFolder(TerminalPlayer& player) {
    player.Open();
    ASSERT_TRUE(player.ui().PressButton(player.FindWindow("Option"), terminal::kOpenFolder));
    player.Step();
    player.TransferFolder("");
  }

  static std::vector<std::string> Notices(TerminalPlayer& player) {
    std::vector<std::string> texts;
    for (const auto& box : player.ui().MessageBoxes()) texts.push_back(box.text);
    return texts;
  }

  // One notice more since the last, which must say why.
  void ExpectNotice(TerminalPlayer& player, const std::string& start) {
    const std::vector<std::string> notices = Notices(player);
    ASSERT_EQ(notices.size(), seen_ + 1) << ::testing::PrintToString(notices);
    const std::string& notice = notices[seen_++];
    EXPECT_EQ(notice.rfind(start, 0), 0u) << notice;
    const bool says = notice.find("No space left on device") != std::string::npos ||
                      notice.find("File too large") != std::string::npos ||
                      notice.find("Read-only file system") != std::string::npos ||
                      notice.find("Permission denied") != std::string::npos;
    EXPECT_TRUE(says) << notice;
  }

  void ExpectListLines(TerminalPlayer& player, std::size_t count) {
    const auto list = player.ui().Control(player.FindWindow("MailList"), 0);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->lines.size(), count);
  }

  testing::TempDir dir_;
  std::size_t seen_ = 0;  // notices already checked
  std::optional<testing::FullDisk> disk_;
  std::optional<testing::ReadOnlyTree> readOnly_;
};

#define FULL_STORE(bytes)                                                              \
  disk_.emplace(Store(), bytes);                                                       \
  if (!disk_->ok()) GTEST_SKIP() << "no small disk and no file size limit here";       \
  ::testing::Test::RecordProperty("disk", disk_->how())

#define READ_ONLY_STORE()                                                              \
  readOnly_.emplace(Store());                                                          \
  if (!readOnly_->ok()) GTEST_SKIP() << "cannot make the store read-only here: "       \
                                     << readOnly_->why();                              \
  ::testing::Test::RecordProperty("readOnly", readOnly_->how())

TEST_F(TerminalDiskTest, AMessageTheDiskCannotHoldIsNotKept) {
  FULL_STORE(64 * 1024);
  WriteFolder(2, true);
  TerminalPlayer player(dir_.path());
  testing::WriteText(Index(), testing::ReadText(Index()) + Record("MSG1", 'N', "m"));
  OpenFolder(player);
  ASSERT_TRUE(player.ui().SelectLine(player.FindWindow("MailList"), 0, 2));
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("MailList"), terminal::kRead));
  player.Step();
  const auto before = Files();

  player.TransferMessage("MSG1.001", Text("MSG1", 200 * 1024));
  ExpectNotice(player, "The message MSG1.001 could not be saved on your disk (");
  EXPECT_EQ(Files(), before) << "no half message, no transfer file";
}

// The folder's first page holds 27 records and a second file the rest of
// the disk (a file size limit stops the 28th record the same way).
TEST_F(TerminalDiskTest, RecordsTheDiskCannotHoldAreCountedAndTheFolderStaysWhole) {
  FULL_STORE(kTwoPages);
  WriteFolder(27, false);
  testing::WriteText(Store() + "/filler", std::string(kPage, 'f'));
  TerminalPlayer player(dir_.path());
  OpenFolder(player);
  const auto before = Files();
  std::string records;
  for (int n = 0; n < 5; ++n) records += Record("NEW" + std::to_string(n), 'N', "new");

  player.TransferFolder(records);
  ExpectNotice(player, "5 new messages of your folder could not be written to your disk (");
  EXPECT_EQ(Files(), before);
  ExpectListLines(player, 27);
}

TEST_F(TerminalDiskTest, ACompactionWithoutRoomLeavesTheFolderAsItWas) {
  FULL_STORE(kTwoPages);
  if (disk_->how() != "tmpfs") GTEST_SKIP() << "a compaction never needs a bigger file";
  WriteFolder(27, false);
  testing::WriteText(Store() + "/filler", std::string(kPage - 200, 'f'));
  TerminalPlayer player(dir_.path());
  OpenFolder(player);
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("MailList"), terminal::kDelete));
  const auto before = Files();

  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("MailList"), terminal::kClose));
  ExpectNotice(player, "Your folder could not be compacted (");
  EXPECT_EQ(Files(), before);
  EXPECT_FALSE(testing::Exists(Store() + "/zeb00042.new"));
}

TEST_F(TerminalDiskTest, AReadOnlyStoreTakesNothingAndSaysSo) {
  WriteFolder(3, true);
  TerminalPlayer player(dir_.path());
  OpenFolder(player);
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("MailList"), terminal::kDelete));
  READ_ONLY_STORE();
  const auto before = Files();

  player.TransferFolder(Record("NEW0", 'N', "new") + Record("NEW1", 'N', "new"));
  ExpectNotice(player, "2 new messages of your folder could not be written to your disk (");

  player.TransferMessage("OLD1.001", Text("OLD1", 100));
  ExpectNotice(player, "The message OLD1.001 could not be saved on your disk (");

  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("MailList"), terminal::kClose));
  ExpectNotice(player, "Your folder could not be compacted (");
  EXPECT_EQ(Files(), before);
}

}  // namespace
}  // namespace zeb
