// The local mail store on real files: record names, the read and delete
// marks, and compaction.
#include "terminal/session/local_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/text.h"
#include "proto/folder_record.h"
#include "terminal/session/terminal_session.h"
#include "tests/support/test_support.h"

namespace zeb::terminal {
namespace {

using zeb::testing::ReadBytes;
using zeb::testing::TempDir;

// Runs the store functions against real files in a temporary directory and checks the bytes they
// leave behind. The functions take no path, so the fixture steers them through the global session:
// localDir and folderName decide which index and message files they touch. A test writes an index,
// calls the store, then reads the index back from disk, where a record takes 150 bytes and its
// status letter sits at offset 20.
class LocalStoreTest : public ::testing::Test {
 protected:
  LocalStoreTest() {
    // The session is one object for the whole process, so a deletionsPending left by an earlier
    // test would carry over without this reset. It must come before the two copies, which it would
    // otherwise wipe.
    Session() = TerminalSession{};
    CopyText(Session().localDir, dir_ / "SITE.DIR");
    CopyText(Session().folderName, "zeb00042");
    // Needs localDir set, as the directories are made below it.
    MakeMailDirectory();
  }

  std::string Index() const { return dir_ / "SITE.DIR/zeb00042.fld"; }
  std::string Message(const std::string& base) const {
    return dir_ / ("SITE.DIR/uucpmail/" + base + ".001");
  }

  // Writes records "MSG0", "MSG1", ... with the given status letters.
  void WriteIndex(const std::string& statuses, std::size_t extraBytes = 0) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n < statuses.size(); ++n) {
      const auto record =
          proto::MakeFolderRecord("MSG" + std::to_string(n), statuses[n], "summary " + std::to_string(n));
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // Fewer than 150 extra bytes make a torn tail, a last record that was cut off.
    bytes.insert(bytes.end(), extraBytes, 0x55);
    zeb::testing::WriteBytes(Index(), bytes);
  }

  // Record 1 has its status at 150 * 1 + 20 = 170. The index must exist and hold the record, as
  // the position is not checked.
  char StatusOf(std::size_t record) { return static_cast<char>(ReadBytes(Index())[150 * record + 20]); }

  TempDir dir_;
};

TEST_F(LocalStoreTest, MakesTheStoreOnAFirstSession) {
  EXPECT_TRUE(zeb::testing::Exists(dir_ / "SITE.DIR/uucpmail"));
  MakeMailDirectory();  // an existing store is no error
  EXPECT_TRUE(zeb::testing::Exists(dir_ / "SITE.DIR/uucpmail"));
}

TEST_F(LocalStoreTest, RecordNamesStopAtTheNameFieldOrItsNul) {
  // Two zeroed records. The name starts at offset 1 of each, so the second one's begins at 151,
  // and the status bytes are 20 and 170.
  std::vector<std::uint8_t> bytes(300, 0);
  const char full[] = "ABCDEFGH";
  std::copy(full, full + 8, bytes.begin() + 1);
  const char shortName[] = "AB12";
  std::copy(shortName, shortName + 4, bytes.begin() + 151);  // followed by four NULs
  bytes[20] = bytes[170] = 'N';
  zeb::testing::WriteBytes(Index(), bytes);

  EXPECT_EQ(RecordBaseName(0), "ABCDEFGH");
  EXPECT_EQ(RecordBaseName(1), "AB12");
  EXPECT_EQ(StatusOf(1), 'N') << "the base name alone does not mark it read";
  EXPECT_EQ(RecordMessageName(1), "AB12.001");
  EXPECT_EQ(StatusOf(1), ' ') << "the message name marks a new record read";
  EXPECT_EQ(StatusOf(0), 'N');
}

TEST_F(LocalStoreTest, MessageNameLeavesOtherStatusesAlone) {
  WriteIndex("D ");
  EXPECT_EQ(RecordMessageName(0), "MSG0.001");
  EXPECT_EQ(StatusOf(0), 'D');
}

TEST_F(LocalStoreTest, MarkAndUnmarkLeavesANewRecordRead) {
  WriteIndex("NN");
  zeb::testing::WriteText(Message("MSG1"), "fetched");
  // The result tells whether the message file exists, not whether the mark was set: it is 0 here
  // although the status becomes 'D'.
  EXPECT_EQ(ToggleDeleteMark(0), 0) << "no local copy of MSG0";
  EXPECT_EQ(StatusOf(0), 'D');
  EXPECT_EQ(Session().deletionsPending, 1);
  EXPECT_EQ(ToggleDeleteMark(0), 0);
  // The mark overwrote the 'N' in the single status byte, so unmarking gives ' '.
  EXPECT_EQ(StatusOf(0), ' ');
  EXPECT_EQ(ToggleDeleteMark(1), 1) << "MSG1 has its local copy";
}

// A list shown from another folder (the server named a new folder since)
// may ask for a record past this index's end: marking it would extend the
// index by a torn record, so it is left alone.
TEST_F(LocalStoreTest, MarkPastTheIndexEndLeavesTheIndexWhole) {
  WriteIndex("NN");
  const std::vector<std::uint8_t> before = ReadBytes(Index());
  // Two records fill 300 bytes: record 2 starts exactly at the end, record 24 far past it at 3600.
  for (const std::uint16_t record : {std::uint16_t{2}, std::uint16_t{24}}) {
    EXPECT_EQ(ToggleDeleteMark(record), 0);
    EXPECT_EQ(RecordMessageName(record), "");
  }
  EXPECT_EQ(ReadBytes(Index()), before);
  EXPECT_EQ(Session().deletionsPending, 0);
}

TEST_F(LocalStoreTest, MarkWithoutAnIndexDoesNothing) {
  EXPECT_EQ(ToggleDeleteMark(0), 0);
  EXPECT_EQ(Session().deletionsPending, 0);
  EXPECT_FALSE(zeb::testing::Exists(Index()));
}

TEST_F(LocalStoreTest, CompactionDropsMarkedRecordsAndTheirFiles) {
  // Only record 1 stays. Record 2 is marked but has no message file, which must not stop the
  // compaction.
  WriteIndex("D D");
  zeb::testing::WriteText(Message("MSG0"), "zero");
  zeb::testing::WriteText(Message("MSG1"), "one");  // MSG2 was never fetched
  const std::vector<std::uint8_t> before = ReadBytes(Index());

  CompactFolder();

  const std::vector<std::uint8_t> after = ReadBytes(Index());
  ASSERT_EQ(after.size(), 150u);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin() + 150)) << "former record 1";
  EXPECT_FALSE(zeb::testing::Exists(Message("MSG0")));
  EXPECT_TRUE(zeb::testing::Exists(Message("MSG1")));
  EXPECT_FALSE(zeb::testing::Exists(dir_ / "SITE.DIR/zeb00042.new"));
}

TEST_F(LocalStoreTest, CompactionWithoutMarksKeepsTheWholeRecordsByteForByte) {
  for (const std::size_t tornTail : {0, 7}) {
    SCOPED_TRACE(tornTail);
    WriteIndex(" N ");
    const std::vector<std::uint8_t> whole = ReadBytes(Index());
    WriteIndex(" N ", tornTail);  // a record cut off by a crash goes
    CompactFolder();
    EXPECT_EQ(ReadBytes(Index()), whole);
    // A second run on an already whole index must change nothing either.
    CompactFolder();
    EXPECT_EQ(ReadBytes(Index()), whole);
  }
}

TEST_F(LocalStoreTest, CompactionKeepsRecordsPastTheListedOnes) {
  // Records 0 to 32001, two more than compaction examines.
  std::string statuses(kMaxListedRecords + 2, ' ');
  statuses[0] = 'D';
  statuses[kMaxListedRecords + 1] = 'D';  // past the listed records: kept as it is
  WriteIndex(statuses);
  CompactFolder();
  const std::vector<std::uint8_t> after = ReadBytes(Index());
  EXPECT_EQ(after.size(), 150u * (kMaxListedRecords + 1));
  // Dropping record 0 moves each later one down by one, so the marked record 32001 is now at
  // 32000.
  EXPECT_EQ(static_cast<char>(after[150 * kMaxListedRecords + 20]), 'D');
}

TEST_F(LocalStoreTest, CompactionWithoutAnIndexDoesNothing) {
  CompactFolder();
  EXPECT_FALSE(zeb::testing::Exists(Index()));
  EXPECT_FALSE(zeb::testing::Exists(dir_ / "SITE.DIR/zeb00042.new"));
}

}  // namespace
}  // namespace zeb::terminal
