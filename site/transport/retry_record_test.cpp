// Retry records: the wait that grows with each failure, and the record read
// back as written, or as none when it is not one.
#include "site/transport/retry_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using std::chrono::seconds;

// Pins down the retry record from both sides: how RetryDelay turns a count of failed tries into a
// wait, and how WriteRetryRecord and ReadRetryRecord pass a record through its text file. The
// first test needs no files, while the second writes one record into a temporary directory,
// compares the exact text and then reads it back. The same path is afterwards overwritten with
// damaged texts, which have to come back as no record instead of a half-filled one.
TEST(RetryRecord, TheWaitDoublesUpToItsLimit) {
  const seconds expected[] = {seconds(300),  seconds(600),  seconds(1200),
                              seconds(2400), seconds(3600), seconds(3600)};
  for (int tries = 1; tries <= 6; ++tries) {
    EXPECT_EQ(RetryDelay(tries, seconds(300), seconds(3600)), expected[tries - 1]) << tries;
  }
  // Doubling a million times would overflow, so the wait has to stop growing once it reaches the
  // limit.
  EXPECT_EQ(RetryDelay(1'000'000, seconds(300), seconds(3600)), seconds(3600));
}

TEST(RetryRecord, ARecordReadsBackAsWrittenAndAnythingElseAsNone) {
  testing::TempDir dir;
  const std::string path = dir / "17";
  // The reason holds a line break on purpose. The file keeps one field to a line, so the break is
  // written as a space, and the reason read back differs from the one in the record.
  const RetryRecord record{.first = WallTime(seconds(1'800'000'000)),
                           .tries = 3,
                           .next = WallTime(seconds(1'800'001'200)),
                           .reason = "sendmail exited with 75\nand more",
                           .done = {"bob@mybbs.example", "carl@example.net"}};
  ASSERT_TRUE(WriteRetryRecord(path, record));
  EXPECT_EQ(testing::ReadText(path),
            "first 1800000000\ntries 3\nnext 1800001200\nreason sendmail exited with 75 and more\n"
            "done bob@mybbs.example\ndone carl@example.net\n");
  const std::optional<RetryRecord> read = ReadRetryRecord(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->first, record.first);
  EXPECT_EQ(read->tries, 3);
  EXPECT_EQ(read->next, record.next);
  EXPECT_EQ(read->reason, "sendmail exited with 75 and more");
  EXPECT_EQ(read->done, record.done);
  EXPECT_FALSE(testing::Exists(dir / ".17.tmp"));

  // In order: no text, no reason line, a word for a number, zero tries, an unknown extra line, and
  // a done line without an address.
  for (const char* broken :
       {"", "first 1\ntries 1\nnext 2\n", "first x\ntries 1\nnext 2\nreason r\n",
        "first 1\ntries 0\nnext 2\nreason r\n", "first 1\ntries 1\nnext 2\nreason r\nextra\n",
        "first 1\ntries 1\nnext 2\nreason r\ndone \n"}) {
    testing::WriteText(path, broken);
    EXPECT_FALSE(ReadRetryRecord(path).has_value()) << broken;
  }
  EXPECT_FALSE(ReadRetryRecord(dir / "missing").has_value());
}

}  // namespace
}  // namespace zeb::site
