// Text-mode line reading from real files: CR LF translation at stream level
// (also across the 511-character read boundary), lone CRs kept, long lines in
// several reads, a last line without LF, and an empty file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/support/test_support.h"

namespace zeb {
namespace {

using Pieces = std::vector<std::string>;

// Every piece ReadLine returns until the end of the file.
Pieces ReadPieces(const std::string& path, std::size_t size) {
  TextReader reader;
  // A marker piece rather than an empty list, since an empty list is what the empty-file case
  // expects and a failed open would pass for it.
  if (!reader.Open(path.c_str())) return {"(open failed)"};
  Pieces pieces;
  std::vector<char> buffer(size);
  for (std::size_t n; (n = reader.ReadLine(buffer.data(), size)) > 0;) {
    // ReadLine stores at most size - 1 characters before its terminator, so index n stays inside
    // the buffer.
    if (buffer[n] != '\0') return {"(not terminated)"};
    pieces.emplace_back(buffer.data(), n);
    // Bounds the loop should ReadLine keep returning data; the 101 pieces then match no expected
    // list.
    if (pieces.size() > 100) break;
  }
  return pieces;
}

std::string Xs(std::size_t n) {
  return std::string(n, 'x');
}

TEST(TextReader, ReadsLinesInTextMode) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t size;
    Pieces pieces;
  };
  // A size of 512 leaves room for 511 characters. After 510 x's, CR LF becomes one LF that fills
  // the last place; after 511, the read is already full and the LF comes back as a piece of its
  // own. The 4096 buffer still yields 511, the cap from kMaxLineRead. In "a\r\r\n" the second CR
  // waits in pending_ and then pairs with the LF.
  const Case cases[] = {
      {"LF lines", "one\ntwo\n", 512, {"one\n", "two\n"}},
      {"CR LF lines", "one\r\ntwo\r\n", 512, {"one\n", "two\n"}},
      {"lone CR kept", "a\rb\r\nc\r", 512, {"a\rb\n", "c\r"}},
      {"CR before CR LF", "a\r\r\n", 512, {"a\r\n"}},
      {"blank lines", "\r\n\n", 512, {"\n", "\n"}},
      {"600 characters", Xs(600) + "\n", 512, {Xs(511), Xs(89) + "\n"}},
      {"600 characters, bigger buffer", Xs(600) + "\r\n", 4096, {Xs(511), Xs(89) + "\n"}},
      {"CR LF ending a full read", Xs(510) + "\r\nnext\n", 512, {Xs(510) + "\n", "next\n"}},
      {"CR LF after a full read", Xs(511) + "\r\nnext\n", 512, {Xs(511), "\n", "next\n"}},
      {"lone CR after a full read", Xs(511) + "\rx\n", 512, {Xs(511), "\rx\n"}},
      {"last line without LF", "one\r\ntwo", 512, {"one\n", "two"}},
      {"empty file", "", 512, {}},
      {"small buffer", "abcdef\r\n", 4, {"abc", "def", "\n"}},
      {"bytes above 127", "caf\xE9\r\n", 512, {"caf\xE9\n"}},
  };
  zeb::testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "message.txt";
    zeb::testing::WriteText(path, c.content);
    EXPECT_EQ(ReadPieces(path, c.size), c.pieces);
  }
}

TEST(TextReader, OpensBackslashPaths) {
  zeb::testing::TempDir dir;
  zeb::testing::WriteText(dir / "a.txt", "line\r\n");
  EXPECT_EQ(ReadPieces(dir.path() + "\\a.txt", 512), Pieces{"line\n"});
}

TEST(TextReader, ClosedOrMissingReadsNothing) {
  TextReader reader;
  EXPECT_FALSE(reader.Open("/nonexistent/zeb/a.txt"));
  EXPECT_FALSE(reader.IsOpen());
  // Filled beforehand to show that ReadLine writes the terminator even when no file is open.
  char buffer[8] = "stale";
  EXPECT_EQ(reader.ReadLine(buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
}

TEST(TextReader, TinyBuffersReadNothing) {
  zeb::testing::TempDir dir;
  zeb::testing::WriteText(dir / "a.txt", "abc\n");
  TextReader reader((dir / "a.txt").c_str());
  ASSERT_TRUE(reader.IsOpen());
  char buffer[2] = {'#', '#'};
  // Size 0 returns before the buffer is touched, so '#' survives; size 1 has room for the
  // terminator alone.
  EXPECT_EQ(reader.ReadLine(buffer, 0), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(reader.ReadLine(buffer, 1), 0u);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(reader.ReadLine(buffer, 2), 1u);  // nothing was consumed before
  EXPECT_STREQ(buffer, "a");
}

}  // namespace
}  // namespace zeb
