// zebdump on small record files written here: every record on its line,
// summaries in any script shown in UTF-8, the odd ones (torn tails,
// misplaced NetID records, control characters) shown for what they are,
// and an unreadable file refused.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "proto/folder_record.h"
#include "proto/netid_record.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The exit code stays -1 when the pipe cannot be opened or the shell does not exit normally, so
// such a run never passes for one of zebdump's own statuses.
struct DumpRun {
  int exitCode = -1;
  std::string output;
};

// Runs zebdump through the shell and collects stdout and stderr in one string, so error messages
// can be checked like ordinary output. The path stands in single quotes and so must not hold one
// itself; kind is passed unquoted.
DumpRun Dump(const std::string& kind, const std::string& path) {
  const std::string command = std::string(ZEB_DUMP_PROGRAM) + " " + kind + " '" + path + "' 2>&1";
  DumpRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  std::size_t got;
  // Reads to end of file before pclose, which waits for the program. The chunk is not
  // null-terminated, so the count from fread sets how much is appended.
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    run.output.append(chunk.data(), got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

void Add(Bytes& bytes, std::span<const std::uint8_t> record) {
  bytes.insert(bytes.end(), record.begin(), record.end());
}

// The user id is independent of where the record lands in bytes, which lets a test place a record
// at the wrong position.
void AddNetId(Bytes& bytes, std::int32_t userId, const char* netId) {
  std::array<std::uint8_t, zeb::proto::kNetIdRecordSize> record;
  zeb::proto::EncodeNetIdRecord(zeb::proto::MakeNetIdRecord(userId, netId), record);
  Add(bytes, record);
}

class ZebDumpTest : public ::testing::Test {
 protected:
  zeb::testing::TempDir dir_;
  // Initialized from dir_, so it must stay declared after it. The file does not exist until a test
  // writes it.
  std::string path_ = dir_ / "records";
};

TEST_F(ZebDumpTest, FolderRecordsOneLineEach) {
  Bytes bytes;
  Add(bytes, zeb::proto::MakeFolderRecord("AB12CD34", 'N', "Ada Lovelace  Engines"));
  // E9, 93 and 94 do not form UTF-8 here, so the summary is read as Windows-1252: é and two curly
  // quotes.
  Add(bytes, zeb::proto::MakeFolderRecord("X", ' ', "caf\xE9 \x93q\x94"));
  Add(bytes, zeb::proto::MakeFolderRecord("ZZZZZZZZ", 'D', ""));
  zeb::testing::WriteBytes(path_, bytes);
  const DumpRun run = Dump("folder", path_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, path_ +
                            ": 3 folder records\n"
                            "   1  AB12CD34  [N]  Ada Lovelace  Engines\n"
                            "   2  X         [ ]  café “q”\n"
                            "   3  ZZZZZZZZ  [D]  \n");
}

// Summaries in UTF-8 are shown as they are, Windows-1252 ones in UTF-8, and
// control characters of either as \xNN.
TEST_F(ZebDumpTest, SummariesInAnyScriptAreShownInUtf8) {
  Bytes bytes;
  Add(bytes, zeb::proto::MakeFolderRecord("A", 'N', " Пётр  Привет из Москвы"));
  Add(bytes, zeb::proto::MakeFolderRecord("B", 'N', " 山田太郎  東京からのお知らせ"));
  Add(bytes, zeb::proto::MakeFolderRecord("C", 'N', " Zoë 🙂  Party 🎉"));
  // The byte 81 makes the whole text Windows-1252, where it stands for no printable character and
  // is shown escaped. The space after it also ends the hex escape in this literal; without it the
  // letters "bac" would be taken as further digits.
  Add(bytes, zeb::proto::MakeFolderRecord("D", 'N', "tab\there\x81 back\\slash"));
  // CE opens a two-byte UTF-8 sequence that never ends, so the text falls back to Windows-1252,
  // where CE is Î.
  Add(bytes, zeb::proto::MakeFolderRecord("E", 'N', "broken \xCE"));
  // Valid UTF-8: α, the control U+0085, β. The escape shows the code point, \x85, not its two
  // bytes C2 85.
  Add(bytes, zeb::proto::MakeFolderRecord("F", 'N', "\xCE\xB1\xC2\x85\xCE\xB2"));
  zeb::testing::WriteBytes(path_, bytes);
  const DumpRun run = Dump("folder", path_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, path_ +
                            ": 6 folder records\n"
                            "   1  A         [N]   Пётр  Привет из Москвы\n"
                            "   2  B         [N]   山田太郎  東京からのお知らせ\n"
                            "   3  C         [N]   Zoë 🙂  Party 🎉\n"
                            "   4  D         [N]  tab\\x09here\\x81 back\\x5Cslash\n"
                            "   5  E         [N]  broken Î\n"
                            "   6  F         [N]  α\\x85β\n");
}

TEST_F(ZebDumpTest, TornFolderTailIsNoted) {
  Bytes bytes;
  Add(bytes, zeb::proto::MakeFolderRecord("AAAAAAAA", 'N', "whole"));
  // Fewer bytes than a folder record, so the count stays 1 and the remainder of 40 goes into the
  // note.
  bytes.insert(bytes.end(), 40, 'x');
  zeb::testing::WriteBytes(path_, bytes);
  const DumpRun run = Dump("folder", path_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, path_ +
                            ": 1 folder record\n"
                            "   1  AAAAAAAA  [N]  whole\n"
                            "note: 40 bytes after the last whole record\n");
}

TEST_F(ZebDumpTest, NetIdRecordsWithMisplacedOnesNoted) {
  Bytes bytes;
  AddNetId(bytes, 0, "");
  AddNetId(bytes, 1, "alice");
  // Positions count from 0, so this third record is at position 2 while its id says 7.
  AddNetId(bytes, 7, "bob");
  bytes.push_back(0);
  zeb::testing::WriteBytes(path_, bytes);
  const DumpRun run = Dump("netid", path_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, path_ +
                            ": 3 NetID records\n"
                            "       0  -\n"
                            "       1  alice\n"
                            "       7  bob  (at position 2)\n"
                            "note: 1 byte after the last whole record\n");
}

TEST_F(ZebDumpTest, NetIdsAreShownReadably) {
  Bytes bytes;
  // The encoding is decided for each record by itself: this one is Windows-1252, the next UTF-8
  // with a control character.
  AddNetId(bytes, 0, "caf\xE9");
  AddNetId(bytes, 1, "\xCE\xB1\x01");
  zeb::testing::WriteBytes(path_, bytes);
  const DumpRun run = Dump("netid", path_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, path_ +
                            ": 2 NetID records\n"
                            "       0  café\n"
                            "       1  α\\x01\n");
}

TEST_F(ZebDumpTest, UnreadableFileAndBadUsageFail) {
  const DumpRun missing = Dump("folder", dir_ / "missing");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output.rfind("zebdump: cannot read ", 0), 0u) << missing.output;
  // On Linux a directory can be opened for reading but the read fails, so this reaches the ferror
  // check rather than the failed fopen above.
  EXPECT_EQ(Dump("folder", dir_.path()).exitCode, 1);  // a directory
  // path_ was not written in this test; the unknown kind is refused before any file is opened,
  // hence 2 and not 1.
  EXPECT_EQ(Dump("address", path_).exitCode, 2);
}

}  // namespace
