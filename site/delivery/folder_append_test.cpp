// Appending a folder record: whole records stay whole, a torn tail is
// overwritten, the index is created but never emptied, and the record waits
// while the server module holds the index lock.
#include "site/delivery/folder_append.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using zeb::testing::ReadBytes;
using zeb::testing::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

Bytes Record(const char* base, const char* summary) {
  const auto record = proto::MakeFolderRecord(base, proto::kStatusNew, summary);
  return {record.begin(), record.end()};
}

Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class FolderAppendTest : public ::testing::Test {
 protected:
  Outcome Append(const char* base, const char* summary) {
    return AppendFolderRecord(index_, proto::MakeFolderRecord(base, proto::kStatusNew, summary));
  }

  zeb::testing::TempDir dir_;
  std::string index_ = dir_ / "zeb00042.fld";
};

TEST_F(FolderAppendTest, MissingIndexIsCreated) {
  ASSERT_TRUE(Append("AAAAAAAA", "first").ok());
  EXPECT_EQ(ReadBytes(index_), Record("AAAAAAAA", "first"));
}

TEST_F(FolderAppendTest, RecordsAreAddedAfterTheExistingOnes) {
  WriteBytes(index_, Joined({Record("AAAAAAAA", "one"), Record("BBBBBBBB", "two")}));
  ASSERT_TRUE(Append("CCCCCCCC", "three").ok());
  EXPECT_EQ(ReadBytes(index_), Joined({Record("AAAAAAAA", "one"), Record("BBBBBBBB", "two"),
                                       Record("CCCCCCCC", "three")}));
}

TEST_F(FolderAppendTest, TornTailIsOverwritten) {
  for (const std::size_t torn : {1u, 75u, 149u}) {
    SCOPED_TRACE(torn);
    const Bytes whole = Record("AAAAAAAA", "kept");
    Bytes start = whole;
    start.insert(start.end(), torn, 0xEE);
    WriteBytes(index_, start);
    ASSERT_TRUE(Append("BBBBBBBB", "new").ok());
    EXPECT_EQ(ReadBytes(index_), Joined({whole, Record("BBBBBBBB", "new")}));
  }
}

TEST_F(FolderAppendTest, IndexThatCannotBeOpenedIsTempFail) {
  zeb::testing::MakeDirs(index_);  // a directory where the index should be
  const Outcome outcome = Append("AAAAAAAA", "x");
  EXPECT_EQ(outcome.exitCode, EX_TEMPFAIL);
  EXPECT_NE(outcome.reason.find(index_), std::string::npos) << outcome.reason;
}

TEST_F(FolderAppendTest, BackslashPathIsMadeNative) {
  ASSERT_TRUE(AppendFolderRecord(dir_.path() + "\\zeb00042.fld",
                                 proto::MakeFolderRecord("AAAAAAAA", 'N', "x"))
                  .ok());
  EXPECT_EQ(ReadBytes(index_), Record("AAAAAAAA", "x"));
}

// The server module streams and empties the index under its exclusive lock;
// a record delivered meanwhile must land in the emptied index, not be lost
// in the part being cut off.
TEST_F(FolderAppendTest, RecordWaitsForTheLockHolderAndLandsAfterIt) {
  WriteBytes(index_, Record("AAAAAAAA", "being streamed"));
  FileHandle server = OpenFile(index_.c_str(), FileAccess::ReadWrite);
  ASSERT_TRUE(LockFile(server, LockKind::Exclusive));

  Outcome appended;
  std::thread delivery([&] { appended = Append("BBBBBBBB", "delivered meanwhile"); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(FileLength(server), static_cast<std::int64_t>(proto::kFolderRecordSize));
  ASSERT_TRUE(TruncateFile(server, 0));
  CloseFile(server);
  delivery.join();

  ASSERT_TRUE(appended.ok()) << appended.reason;
  EXPECT_EQ(ReadBytes(index_), Record("BBBBBBBB", "delivered meanwhile"));
}

}  // namespace
}  // namespace zeb::site
