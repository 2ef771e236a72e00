// Bounded copies, appends and formats at the edges that break them: sizes 0
// and 1, an exact fit, one character over, and fields without a terminator.
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zeb {
namespace {

// A destination of 8 bytes inside a larger buffer, so a write past its end
// shows up in the guard bytes after it.
class GuardedField : public ::testing::Test {
 protected:
  // The size passed to the functions under test; the 8 bytes behind it in buffer_ are the guard.
  static constexpr std::size_t kSize = 8;
  // Filling the field itself with '#' as well lets the size 0 tests see that its first byte was
  // not touched.
  GuardedField() { std::memset(buffer_, '#', sizeof buffer_); }

  char* field() { return buffer_; }
  bool GuardIntact() const {
    for (std::size_t i = kSize; i < sizeof buffer_; ++i) {
      if (buffer_[i] != '#') return false;
    }
    return true;
  }

  char buffer_[kSize + 8];
};

TEST(BoundedLength, StopsAtTerminatorOrFieldEnd) {
  // Has no terminator on purpose: the length must stop at 4 instead of reading on past the array.
  const char full[4] = {'a', 'b', 'c', 'd'};
  const char shorter[4] = {'a', 'b', '\0', 'd'};
  EXPECT_EQ(BoundedLength(full, sizeof full), 4u);
  EXPECT_EQ(BoundedLength(shorter, sizeof shorter), 2u);
  EXPECT_EQ(BoundedLength(full, 0), 0u);
  EXPECT_EQ(FieldText(full), "abcd");
  EXPECT_EQ(FieldText(shorter), "ab");
}

TEST_F(GuardedField, CopyCutsAndTerminates) {
  struct Case {
    const char* text;
    std::size_t size;
    bool fitted;
    const char* result;
  };
  // One byte of size always goes to the terminator. The empty text therefore fits into size 1,
  // while "a" is cut to nothing there and reported as not fitting.
  const Case cases[] = {
      {"", 1, true, ""},
      {"a", 1, false, ""},
      {"abcdefg", kSize, true, "abcdefg"},    // exact fit: 7 + terminator
      {"abcdefgh", kSize, false, "abcdefg"},  // one over
      {"abcdefghijklmnop", kSize, false, "abcdefg"},
      {"xy", kSize, true, "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.size));
    EXPECT_EQ(CopyText(field(), c.size, c.text), c.fitted);
    EXPECT_STREQ(field(), c.result);
    EXPECT_TRUE(GuardIntact());
  }
}

TEST_F(GuardedField, CopyIntoSizeZeroWritesNothing) {
  EXPECT_FALSE(CopyText(field(), 0, "a"));
  EXPECT_EQ(field()[0], '#');
}

TEST_F(GuardedField, AppendAddsAllOrNothing) {
  struct Case {
    const char* start;
    const char* text;
    bool appended;
    const char* result;
  };
  // With "abc" in place, 8 - 1 - 3 = 4 characters are free: "defg" fits, and "defgh" is refused
  // whole, not cut. An empty text succeeds even when the field is full, as it needs no room.
  const Case cases[] = {
      {"abc", "defg", true, "abcdefg"},  // exact fit
      {"abc", "defgh", false, "abc"},    // one over: left alone
      {"", "", true, ""},
      {"abcdefg", "", true, "abcdefg"},
      {"abcdefg", "h", false, "abcdefg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " + " + c.text);
    ASSERT_TRUE(CopyText(field(), kSize, c.start));
    EXPECT_EQ(AppendText(field(), kSize, c.text), c.appended);
    EXPECT_STREQ(field(), c.result);
    EXPECT_TRUE(GuardIntact());
  }
}

// With all 8 bytes set to 'x' there is no terminator, so the field counts as full. The last byte
// is given up for one, which leaves seven 'x' and nothing appended.
TEST_F(GuardedField, AppendToUnterminatedFieldTerminatesIt) {
  std::memset(field(), 'x', kSize);
  EXPECT_FALSE(AppendText(field(), kSize, "y"));
  EXPECT_STREQ(field(), "xxxxxxx");
  EXPECT_TRUE(GuardIntact());
}

TEST_F(GuardedField, AppendIntoSizeZeroOrOne) {
  EXPECT_FALSE(AppendText(field(), 0, "a"));
  EXPECT_EQ(field()[0], '#');
  // The terminator must be set first: with '#' in its single byte the field would count as
  // unterminated, and even the empty append below would return false.
  field()[0] = '\0';
  EXPECT_FALSE(AppendText(field(), 1, "a"));
  EXPECT_TRUE(AppendText(field(), 1, ""));
  EXPECT_STREQ(field(), "");
}

TEST_F(GuardedField, FormatCutsAndReportsFit) {
  EXPECT_TRUE(FormatText(field(), kSize, "zeb%04ld", 42L));
  EXPECT_STREQ(field(), "zeb0042");                              // 7 characters: exact fit
  // "zeb12345" has 8 characters, so with the terminator it is one too long for the field. The last
  // digit is cut and the call returns false, unlike an append, which would leave the field alone.
  EXPECT_FALSE(FormatText(field(), kSize, "zeb%04ld", 12345L));  // one over
  EXPECT_STREQ(field(), "zeb1234");
  EXPECT_TRUE(GuardIntact());
  EXPECT_FALSE(FormatText(field(), 1, "%s", "a"));
  EXPECT_STREQ(field(), "");
}

TEST_F(GuardedField, FormatIntoSizeZeroWritesNothing) {
  EXPECT_FALSE(FormatText(field(), 0, "%d", 1));
  EXPECT_EQ(field()[0], '#');
}

TEST(ArrayOverloads, TakeTheArraySize) {
  // Passed without a size, so the template overloads must take 4 from the array type. The copy
  // leaves "abc", which fills the array, and the append then has no room for "d".
  char small[4];
  EXPECT_FALSE(CopyText(small, "abcd"));
  EXPECT_STREQ(small, "abc");
  EXPECT_FALSE(AppendText(small, "d"));
  EXPECT_EQ(FieldText(small), "abc");
}

TEST(EqualsNoCase, FoldsAsciiOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The bytes 0xC9 and 0xE9 differ by 0x20, as an ASCII letter pair does, but lie outside A to Z
  // and must stay different. Folding by setting that bit blindly would also make "[" equal "{" and
  // "@" equal "`".
  const Case cases[] = {
      {"ZEBOV!", "zebov!", true}, {"FileId", "FILEID", true}, {"", "", true},
      {"abc", "abcd", false},     {"a", "b", false},          {"\xC9", "\xE9", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by the case bit but are not letters
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal);
  }
}

}  // namespace
}  // namespace zeb
