// zebdeliver on a disk that fails it: full (a small tmpfs, else a file
// size limit) or read-only (a read-only bind mount, else permissions).
// Every such delivery exits 75, the mail system's "try again later", says
// on stderr what failed and why, and leaves the caller's folder and the
// mail directory as they were: no half message, no torn record, no
// temporary.
#include <sysexits.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "proto/folder_record.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using zeb::testing::ProgramRun;

constexpr char kRecipient[] = "zeb00042";

std::string Message(std::size_t bodySize) {
  return "From: Ann <ann@example.org>\r\nSubject: big\r\n\r\n" + std::string(bodySize, 'b') +
         "\r\n";
}

class DeliveryDiskTest : public ::testing::Test {
 protected:
  // The caller's account directory: the mail directory and the folders.
  std::string Account() const { return site_.tree() + "/usr/bbsmail"; }

  ProgramRun Deliver(const std::string& input) {
    return zeb::testing::RunProgram(ZEB_DELIVER_PROGRAM, {kRecipient}, input,
                                    site_.Scratch("err"));
  }

  // The files of the account as they are now, by path.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    files["index"] = zeb::testing::ReadText(site_.IndexPath(42));
    for (const std::string& name : site_.MailFiles()) {
      files[name] = zeb::testing::ReadText(site_.MailDir() + "/" + name);
    }
    return files;
  }

  void ExpectRefusedAndUnchanged(const ProgramRun& run, const std::string& why,
                                 const std::map<std::string, std::string>& before) {
    EXPECT_EQ(run.exitCode, EX_TEMPFAIL) << run.errorText;
    EXPECT_EQ(run.errorText.rfind("zebdeliver: ", 0), 0u) << run.errorText;
    EXPECT_NE(run.errorText.find(why), std::string::npos) << run.errorText;
    EXPECT_EQ(Files(), before);
  }

  zeb::testing::DeliverySite site_;
};

// A full disk, made on the account directory; the test is skipped when
// neither way works here.
#define FULL_DISK(disk, bytes)                                                   \
  zeb::testing::FullDisk disk(Account(), bytes);                                 \
  if (!disk.ok()) GTEST_SKIP() << "no small disk and no file size limit here";   \
  zeb::testing::MakeDirs(site_.MailDir());                                       \
  ::testing::Test::RecordProperty("disk", disk.how())

TEST_F(DeliveryDiskTest, AMessageTooBigForTheRoomLeftIsRefused) {
  const std::string small = site_.Scratch("small");
  const std::string big = site_.Scratch("big");
  zeb::testing::WriteText(small, Message(1000));
  zeb::testing::WriteText(big, Message(200 * 1024));
  FULL_DISK(disk, 64 * 1024);
  const ProgramRun first = Deliver(small);
  ASSERT_EQ(first.exitCode, 0) << first.errorText;
  const auto before = Files();

  const ProgramRun run = Deliver(big);
  ExpectRefusedAndUnchanged(run, "write " + site_.MailDir() + "/.zebdeliver.", before);
}

// The folder's first 4 KiB page holds 27 records; the disk has room for
// the message file but not for the page the 28th record needs (a file
// size limit stops the record the same way).
TEST_F(DeliveryDiskTest, ARecordThatFindsNoRoomTakesItsMessageBack) {
  const std::string input = site_.Scratch("in");
  zeb::testing::WriteText(input, Message(1000));
  std::string records;
  for (int n = 0; n < 27; ++n) {
    const auto record = proto::MakeFolderRecord("OLD" + std::to_string(n), 'N', "old");
    records.append(record.begin(), record.end());
  }
  FULL_DISK(disk, 27 * proto::kFolderRecordSize + 50);
  zeb::testing::WriteText(site_.IndexPath(42), records);
  const auto before = Files();

  const ProgramRun run = Deliver(input);
  ExpectRefusedAndUnchanged(run, "write " + site_.IndexPath(42), before);
}

TEST_F(DeliveryDiskTest, AReadOnlyTreeIsRefused) {
  const std::string input = site_.Scratch("in");
  zeb::testing::WriteText(input, Message(1000));
  ASSERT_EQ(Deliver(input).exitCode, 0);
  const auto before = Files();
  for (const std::string& readOnly : {Account(), site_.IndexPath(42)}) {
    SCOPED_TRACE(readOnly + " read-only");
    const zeb::testing::ReadOnlyTree tree(readOnly);
    if (!tree.ok()) GTEST_SKIP() << "cannot make a tree read-only here: " << tree.why();
    ::testing::Test::RecordProperty("readOnly", tree.how());
    const ProgramRun run = Deliver(input);
    ExpectRefusedAndUnchanged(run, tree.how() == "permissions" ? "Permission denied"
                                                               : "Read-only file system",
                              before);
  }
}

}  // namespace
}  // namespace zeb::site
