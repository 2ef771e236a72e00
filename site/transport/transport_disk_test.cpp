// The built zebtransport on a disk that fails it: the callers' account
// full (a small tmpfs, else a file size limit) or read-only, and the whole
// tree read-only (a read-only bind mount, else permissions). The job stays
// in the spool as it was, the caller's folder as it was, and the log says
// why; a spool it cannot work on at all is exit 75.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "site/transport/testing/transport_site.h"
#include "tests/support/small_disk.h"

namespace zeb::site {
namespace {

using testing::CommandResult;
using testing::TransportSite;

class TransportDiskTest : public ::testing::Test {
 protected:
  std::string Account() { return site_.server().Path("usr/bbsmail"); }

  // Bob's folder and mail directory as they are now.
  std::vector<std::string> Mail() {
    std::vector<std::string> files = {testing::ReadText(site_.server().IndexPath(8))};
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(site_.server().MailDir())) {
      names.insert(entry.path().filename().string());
    }
    for (const std::string& name : names) {
      files.push_back(name + ": " + testing::ReadText(site_.server().MailDir() + "/" + name));
    }
    return files;
  }

  // The posting's three files, as they were, and nothing else in the spool.
  void ExpectJobWaiting(std::int32_t job, const std::string& posted) {
    const std::string n = std::to_string(job);
    EXPECT_EQ(testing::ReadText(site_.Spool("o/" + n)), posted);
    EXPECT_EQ(site_.SpoolFiles(), (std::set<std::string>{"o/" + n, "o/" + std::to_string(job + 1),
                                                         "c/" + std::to_string(job + 2)}));
  }

  static void ExpectSaysWhy(const CommandResult& run, const std::string& start) {
    EXPECT_EQ(run.err.rfind("zebtransport: " + start, 0), 0u) << run.err;
    const bool why = run.err.find("No space left on device") != std::string::npos ||
                     run.err.find("File too large") != std::string::npos ||
                     run.err.find("Read-only file system") != std::string::npos ||
                     run.err.find("Permission denied") != std::string::npos;
    EXPECT_TRUE(why) << run.err;
  }

  TransportSite site_;
};

TEST_F(TransportDiskTest, AMessageTheCallersDiskCannotHoldWaitsInTheSpool) {
  const std::int32_t job =
      site_.Post(TransportSite::kAnn, "bob@mybbs.example", "big", std::string(40000, 'b'));
  ASSERT_GT(job, 0);
  const std::string posted = testing::ReadText(site_.Spool("o/" + std::to_string(job)));
  testing::FullDisk disk(Account(), 16 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no small disk and no file size limit here";
  testing::MakeDirs(site_.server().MailDir());
  RecordProperty("disk", disk.how());
  const std::vector<std::string> before = Mail();

  const CommandResult run = site_.RunTransport();
  EXPECT_EQ(run.exitCode, 0) << "the job waits for its retry: " << run.err;
  ExpectSaysWhy(run, "job " + std::to_string(job) + ": try 1 failed, next at ");
  ExpectJobWaiting(job, posted);
  EXPECT_TRUE(testing::Exists(site_.Spool("retry/" + std::to_string(job))));
  EXPECT_EQ(Mail(), before);
}

TEST_F(TransportDiskTest, AReadOnlyTreeIsNoSpoolToWorkOnAndAReadOnlyAccountWaits) {
  const std::int32_t job = site_.Post(TransportSite::kAnn, "bob@mybbs.example");
  ASSERT_GT(job, 0);
  const std::string posted = testing::ReadText(site_.Spool("o/" + std::to_string(job)));
  const std::vector<std::string> before = Mail();
  {
    testing::ReadOnlyTree tree(site_.server().Path(""));
    if (!tree.ok()) GTEST_SKIP() << "cannot make the tree read-only here: " << tree.why();
    RecordProperty("readOnly", tree.how());
    const CommandResult run = site_.RunTransport();
    EXPECT_EQ(run.exitCode, 75) << run.err;
    ExpectSaysWhy(run, "the spool cannot be handled now: ");
    ExpectJobWaiting(job, posted);
  }
  {
    testing::ReadOnlyTree account(Account());
    ASSERT_TRUE(account.ok());
    const CommandResult run = site_.RunTransport();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    ExpectSaysWhy(run, "job " + std::to_string(job) + ": try 1 failed, next at ");
    ExpectJobWaiting(job, posted);
  }
  EXPECT_EQ(Mail(), before);
}

// A job that fails for the time being on a full spool: its retry record
// cannot be written, which the log says, and the job stays whole (it is
// tried again at the next pass rather than after its delay).
TEST_F(TransportDiskTest, ARetryRecordTheSpoolCannotHoldIsLoggedAndTheJobKept) {
  const std::int32_t job = site_.Post(TransportSite::kAnn, "bob@mybbs.example");
  ASSERT_GT(job, 0);
  const std::string posted = testing::ReadText(site_.Spool("o/" + std::to_string(job)));
  testing::MakeDirs(site_.Spool("retry"));
  testing::FullDisk retry(site_.Spool("retry"), 4096);
  if (retry.how() != "tmpfs") GTEST_SKIP() << "no small disk here, and a file size limit leaves "
                                              "room for a retry record";
  testing::WriteText(site_.Spool("retry/filler"), std::string(4096, 'f'));
  testing::ReadOnlyTree account(Account());
  ASSERT_TRUE(account.ok()) << account.why();

  const CommandResult run = site_.RunTransport();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ExpectSaysWhy(run, "job " + std::to_string(job) + ": cannot write the retry record ");
  EXPECT_NE(run.err.find("job " + std::to_string(job) + ": try 1 failed"), std::string::npos)
      << run.err;
  ExpectJobWaiting(job, posted);
  EXPECT_FALSE(testing::Exists(site_.Spool("retry/" + std::to_string(job))));
}

}  // namespace
}  // namespace zeb::site
