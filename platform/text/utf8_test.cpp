// UTF-8 beside Windows-1252: stored texts come back as written, what fits
// the Windows set is stored as it always was, and cuts keep characters whole.
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

TEST(Utf8, ValidityFollowsTheStandard) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},                  // é
      {"\xE4\xBD\xA0\xE5\xA5\xBD", true},  // 你好
      {"\xF0\x9F\x98\x80", true},          // 😀
      {"\xEF\xBF\xBD", true},              // U+FFFD itself
      {"caf\xE9", false},                  // Windows-1252 é
      {"\xC0\xAF", false},                 // overlong '/'
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\xE4\xBD", false},                 // cut short
      {"\x80", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
  }
}

TEST(Utf8, StoredTextsComeBackAsWritten) {
  const std::string_view texts[] = {
      "plain ASCII",
      "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC",           // fits Windows-1252
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",  // Greek
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",                  // Cyrillic
      "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80",                         // CJK and emoji
  };
  for (const std::string_view text : texts) {
    EXPECT_EQ(StoredTextToUtf8(StoredTextFromUtf8(text)), text);
  }
}

TEST(Utf8, WhatFitsTheWindowsSetIsStoredAsItAlwaysWas) {
  EXPECT_EQ(StoredTextFromUtf8("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
  EXPECT_TRUE(FitsWindows1252("caf\xC3\xA9"));
  EXPECT_FALSE(FitsWindows1252("\xD0\x9F"));
  EXPECT_EQ(StoredTextFromUtf8("\xD0\x9F caf\xC3\xA9"), "\xD0\x9F caf\xC3\xA9");
  // A file the description's terminal wrote reads as it did.
  EXPECT_EQ(StoredTextToUtf8("J\xF6rg \x93hi\x94"), "J\xC3\xB6rg \xE2\x80\x9Chi\xE2\x80\x9D");
}

TEST(Utf8, CutsNeverSplitACharacter) {
  const std::string_view text = "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";  // a é 你 😀
  struct Case {
    std::size_t max;
    std::string_view kept;
  };
  const Case cases[] = {{0, ""},
                        {1, "a"},
                        {2, "a"},
                        {3, "a\xC3\xA9"},
                        {5, "a\xC3\xA9"},
                        {6, "a\xC3\xA9\xE4\xBD\xA0"},
                        {9, "a\xC3\xA9\xE4\xBD\xA0"},
                        {10, text},
                        {99, text}};
  for (const Case& c : cases) {
    EXPECT_EQ(CutUtf8(text, c.max), c.kept) << c.max;
  }
  // Bytes that are no UTF-8 are cut like single characters.
  EXPECT_EQ(CutUtf8("caf\xE9xyz", 4), "caf\xE9");
}

TEST(Utf8, CutsForStorageCountTheBytesStored) {
  // Stored as Windows-1252, each character takes one byte.
  EXPECT_EQ(CutForStorage("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  // Stored as UTF-8, a Cyrillic letter takes two.
  EXPECT_EQ(CutForStorage("\xD0\x9F\xD1\x80\xD0\xB8", 5), "\xD0\x9F\xD1\x80");
  EXPECT_EQ(CutForStorage("abc", 9), "abc");
  // What lies past the cut does not decide how the part kept is stored.
  EXPECT_EQ(CutForStorage("\xC3\xA9\xC3\xA9\xC3\xA9\xD0\x96", 3), "\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST(Utf8, LengthsAndOffsetsCountCharacters) {
  const std::string_view text = "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8Length(text), 4u);
  EXPECT_EQ(Utf8Offset(text, 2), 3u);
  EXPECT_EQ(Utf8Offset(text, 9), text.size());
  EXPECT_EQ(Utf8Length("caf\xE9"), 4u);
  std::string out;
  AppendUtf8(out, U'\U0001F600');
  AppendUtf8(out, 0xD800);
  EXPECT_EQ(out, "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zeb
