// Tests of version blocks: the description parser, the block layout and its
// queries, readers meeting hostile blocks and hostile or truncated ELF files,
// and the block this test program carries in its own ".zebver" section, built
// from testdata/test.version by zebversion the way a module's is.
#include "platform/version/version.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace zeb::version {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Ends in a newline so that a test can append further statements, as QueryTest does with a second
// Translation line. The FileVersion string "v1.01" is free text of its own and is not derived from
// the numeric FileVersion statement.
constexpr char kModuleDescription[] =
    "# Version block of the terminal module.\n"
    "FileVersion     1.0.0.1\n"
    "ProductVersion  1.0.0.1\n"
    "Translation     0409 04E4\n"
    "String CompanyName       ZEB Software\n"
    "String FileDescription   ZEB Mail - EX\n"
    "String FileVersion       v1.01\n"
    "String InternalName      ZEBTERM\n"
    "String OriginalFilename  zebterm.dll\n";

// A description that does not parse is recorded as a test failure with the parser's message, and
// the caller goes on with a default description. Tests that index into the built block therefore
// assert its size first.
VersionDescription Parse(std::string_view text) {
  std::string error;
  std::optional<VersionDescription> d = ParseDescription(text, &error);
  EXPECT_TRUE(d.has_value()) << error;
  return d.value_or(VersionDescription{});
}

// Reads the low byte first and does no bounds check, so the caller must know that at + 1 lies
// inside the block.
std::uint16_t U16(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8;
}

// The top byte is widened to unsigned before its shift, because a plain int would have a byte such
// as 0xA1 shifted into its sign bit. The unsigned operand also makes the whole result unsigned.
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The string value at `path`, without its terminator; nullopt when absent.
std::optional<std::string> QueryString(const Bytes& block, const char* path) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  if (!QueryVersionValue(block.data(), static_cast<std::uint32_t>(block.size()), path, &value,
                         &length)) {
    return std::nullopt;
  }
  const char* text = static_cast<const char*>(value);
  // A string's length counts its NUL, so even an empty string has length 1. A block with no value,
  // such as a string table, gives length 0 and is reported as absent here although the query
  // itself succeeded.
  if (length == 0 || text[length - 1] != '\0') return std::nullopt;
  return std::string(text, length - 1);
}

// The way the server module finds a string: the first translation formed
// with "%04x%04x", then "\StringFileInfo\<key>\<name>".
std::optional<std::string> QueryLikeServer(const Bytes& block, const char* name) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  auto size = static_cast<std::uint32_t>(block.size());
  // One language and code page pair takes four bytes, and a shorter value would make the reads of
  // pair[0] to pair[3] below run past it.
  if (!QueryVersionValue(block.data(), size, "\\VarFileInfo\\Translation", &value, &length) ||
      length < 4) {
    return std::nullopt;
  }
  const auto* pair = static_cast<const std::uint8_t*>(value);
  char path[128];
  // The bytes 09 04 E4 04 become "040904e4" in lower case, while the block names its table
  // "040904E4"; the lookup works because KeysEqual folds ASCII case. The prefix and table name
  // take 25 characters, which leaves 102 for the name before snprintf would cut the path short.
  std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", pair[0] | pair[1] << 8,
                pair[2] | pair[3] << 8, name);
  return QueryString(block, path);
}

// --- Description parser -----------------------------------------------------

TEST(ParseDescription, ReadsEveryStatement) {
  // The text mixes CRLF and LF endings, leading blanks, a tab separator, a trailing comment and
  // hex numbers without leading zeros, so each of these has to be accepted in one pass.
  VersionDescription d = Parse(
      "# comment\r\n"
      "\n"
      "   FileVersion 1.0.0.1\r\n"
      "ProductVersion\t65535.2.3.4   # released\n"
      "Translation 0409 04E4\n"
      "Translation 7 4b0\n"
      "String  CompanyName   ZEB Software  \r\n"
      "String Comments    #1 in  mail   \n"
      "String Empty\n");
  // A version a.b.c.d is packed as two 32-bit words, a and c in the high halves. So 65535.2.3.4
  // gives MS 0xFFFF0002 and LS 0x00030004, with 65535 the largest part that fits.
  EXPECT_EQ(d.fixed.fileVersionMS, 0x00010000u);
  EXPECT_EQ(d.fixed.fileVersionLS, 0x00000001u);
  EXPECT_EQ(d.fixed.productVersionMS, 0xFFFF0002u);
  EXPECT_EQ(d.fixed.productVersionLS, 0x00030004u);
  // No statement sets these four fields; they must come out of the parser with their defaults.
  EXPECT_EQ(d.fixed.signature, kFixedSignature);
  EXPECT_EQ(d.fixed.fileFlagsMask, kFileFlagsMask);
  EXPECT_EQ(d.fixed.fileOS, kFileOsDosWindows16);
  EXPECT_EQ(d.fixed.fileType, kFileTypeDll);
  std::vector<Translation> translations{{0x0409, 0x04E4}, {0x0007, 0x04B0}};
  EXPECT_EQ(d.translations, translations);
  // A String value runs to the end of the line with only its outer blanks removed. The double
  // space inside "#1 in  mail" stays, the # does not start a comment there, and a name with no
  // text gives an empty value rather than an error.
  std::vector<std::pair<std::string, std::string>> strings{
      {"CompanyName", "ZEB Software"}, {"Comments", "#1 in  mail"}, {"Empty", ""}};
  EXPECT_EQ(d.strings, strings);
}

// Statement names are matched with case, but String names are compared without it, since queries
// could not tell "A" from "a". Comment and blank lines still count towards the line number in the
// message.
TEST(ParseDescription, RejectsBadLinesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;  // the start of the message
  };
  const Case cases[] = {
      {"Version 1.0.0.1", "line 1: unknown statement \"Version\""},
      {"fileversion 1.0.0.1", "line 1: unknown statement"},
      {"# ok\nFileVersion 1.0.0", "line 2: FileVersion needs a version"},
      {"FileVersion 1.0.0.1.2", "line 1: FileVersion needs"},
      {"FileVersion 1.0.0.65536", "line 1: FileVersion needs"},
      {"FileVersion 1..0.1", "line 1: FileVersion needs"},
      {"FileVersion 1.0.0.x", "line 1: FileVersion needs"},
      {"FileVersion -1.0.0.1", "line 1: FileVersion needs"},
      {"FileVersion 1.0.0.1 2", "line 1: FileVersion needs"},
      {"FileVersion", "line 1: FileVersion needs"},
      {"ProductVersion 1.0.0.1\n\nProductVersion 1.0.0.2", "line 3: ProductVersion given twice"},
      {"Translation 0409", "line 1: Translation needs"},
      {"Translation 0409 04E4 0000", "line 1: Translation needs"},
      {"Translation 10409 04E4", "line 1: Translation needs"},
      {"Translation 04G9 04E4", "line 1: Translation needs"},
      {"Translation 0x40 04E4", "line 1: Translation needs"},
      {"Translation 0409 04E4\nString", "line 2: String needs a name"},
      {"Translation 0409 04E4\nString A x\nString a y", "line 3: String a given twice"},
      {"Translation 0409 04E4\nString A\\B x", "line 2: String name contains"},
      {"FileVersion 1.0.0.1\nString A x\nString B y", "line 2: String without a Translation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_FALSE(ParseDescription(c.text, &error).has_value());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test;
    // the rest of the message is free to change.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  // The text has a NUL inside it, so it is passed as a string_view with the array's size less the
  // closing NUL. Passed as a plain C string it would end before the character under test.
  constexpr char kWithNul[] = "FileVersion 1.0.0.1\nString A \0x";
  std::string error;
  EXPECT_FALSE(ParseDescription(std::string_view(kWithNul, sizeof kWithNul - 1), &error));
  EXPECT_EQ(error, "line 2: NUL character in line");
  EXPECT_FALSE(ParseDescription("Bogus", nullptr).has_value());  // no place for the message
}

// --- Fixed file information -------------------------------------------------

TEST(FixedFileInfo, EncodesFieldByFieldLittleEndian) {
  // The date word has its top bit set and four different bytes, so a swapped or sign-extended byte
  // would show.
  FixedFileInfo info;
  info.fileVersionMS = 0x00010000;
  info.fileVersionLS = 0x00000001;
  info.fileDateLS = 0xA1B2C3D4;
  std::uint8_t bytes[FixedFileInfo::kSize];
  EncodeFixedFileInfo(info, bytes);
  // The first four words are the signature 0xFEEF04BD, a default word 0x00010000, then the two
  // file version words set above, each with its low byte first.
  const std::uint8_t head[] = {0xBD, 0x04, 0xEF, 0xFE, 0x00, 0x00, 0x01, 0x00,
                               0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
  // The structure is 52 bytes, so offset 48 is its last word; checking it shows that the fields
  // between have not shifted.
  EXPECT_EQ(U32(bytes + 48), 0xA1B2C3D4u);
  EXPECT_EQ(DecodeFixedFileInfo(bytes), info);
}

// Two separate refusals: one byte fewer than the structure needs, then a full-sized buffer whose
// signature differs by a single bit.
TEST(FixedFileInfo, DecodeRejectsShortOrUnsignedBytes) {
  std::uint8_t bytes[FixedFileInfo::kSize];
  EncodeFixedFileInfo(FixedFileInfo{}, bytes);
  EXPECT_FALSE(DecodeFixedFileInfo(std::span(bytes, FixedFileInfo::kSize - 1)).has_value());
  bytes[0] ^= 1;
  EXPECT_FALSE(DecodeFixedFileInfo(bytes).has_value());
}

// --- Block layout -----------------------------------------------------------

// FileVersion 1.0.0.1, one translation, one string "A" = "xy": every offset
// worked out by hand from the layout in version.h.
TEST(BuildBlock, LaysOutTheTreeByTheBook) {
  Bytes b = BuildBlock(Parse("FileVersion 1.0.0.1\nTranslation 0409 04E4\nString A xy\n"));
  // A fatal assertion, because the checks below index up to byte 155 without testing the size
  // again.
  ASSERT_EQ(b.size(), 156u);
  struct Field {
    std::size_t at;
    std::uint16_t cbBlock, cbValue;
    const char* key;
  };
  // A block's cbBlock leaves out the padding that follows it. The string starts at 108, its value
  // ends at 119, so it has 11; its table has 119 - 92 = 27 and StringFileInfo 119 - 72 = 47. The
  // pad byte at 119 counts only in the root, whose size is 120 + 36 = 156.
  const Field blocks[] = {
      {0, 156, 52, "VS_VERSION_INFO"},  // value at 20, children at 72
      {72, 47, 0, "StringFileInfo"},    // key ends at 91, children at 92
      {92, 27, 0, "040904E4"},          // table named in upper case, children at 108
      {108, 11, 3, "A"},                // value "xy\0" at 116..118: ends unpadded
      {120, 36, 0, "VarFileInfo"},      // next sibling starts on a 4-byte boundary
      {136, 20, 4, "Translation"},      // value at 152
  };
  for (const Field& f : blocks) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ(U16(b, f.at), f.cbBlock);
    EXPECT_EQ(U16(b, f.at + 2), f.cbValue);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[f.at + 4]), f.key);
  }
  EXPECT_EQ(U32(&b[20]), kFixedSignature);
  EXPECT_EQ(U32(&b[28]), 0x00010000u);  // fileVersionMS
  EXPECT_EQ(U32(&b[32]), 0x00000001u);  // fileVersionLS
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[116]), 3), std::string("xy\0", 3));
  EXPECT_EQ(U32(&b[152]), 0x04E40409u);  // language, then code page
  // These are the gaps after keys (91, 105 to 107, 114 and 115) and after the string's value
  // (119). They must be zero so that the same description gives the same bytes.
  for (std::size_t pad : {91, 105, 106, 107, 114, 115, 119}) {
    SCOPED_TRACE(pad);
    EXPECT_EQ(b[pad], 0);
  }
}

TEST(BuildBlock, PutsEveryKeyAndValueOnAFourByteBoundary) {
  // The names have 2, 3, 5 and 1 characters, so after the 4-byte header and the NUL they end at 7,
  // 8, 10 and 6, needing 1, 0, 2 and 2 bytes of padding. The values differ in length too, one of
  // them empty, which varies the padding between siblings.
  Bytes b = BuildBlock(
      Parse("FileVersion 1.0.0.1\nTranslation 0409 04E4\nTranslation 0407 04B0\n"
            "String Ab x\nString Abc xyz12\nString Abcde \nString Q a longer value of 23\n"));
  auto entries = ListBlocks(b.data(), static_cast<std::uint32_t>(b.size()));
  ASSERT_TRUE(entries.has_value());
  // ListBlocks rounds up to four bytes itself as it walks, so the number of entries matters as
  // much as the offsets below: it shows that the builder put each block where the reader looks for
  // it.
  EXPECT_EQ(entries->size(), 14u);  // root, StringFileInfo, 2 x (table + 4), VarFileInfo, 1
  for (const BlockEntry& e : *entries) {
    SCOPED_TRACE(std::string(e.key));
    EXPECT_EQ((reinterpret_cast<const std::uint8_t*>(e.key.data()) - b.data()) % 4, 0);
    EXPECT_EQ((e.value.data() - b.data()) % 4, 0);
  }
}

TEST(BuildBlock, RefusesABlockBeyondSixteenBits) {
  VersionDescription d = Parse(kModuleDescription);
  // The string is added after parsing. Its own block would still fit 16 bits: 12 bytes of header,
  // key and padding plus 65521 of value make 65533. It is the table around it that passes 65535,
  // so the limit has to hold for enclosing blocks as well as for leaves.
  d.strings.emplace_back("Huge", std::string(0xFFF0, 'x'));
  EXPECT_TRUE(BuildBlock(d).empty());
}

// --- Queries ----------------------------------------------------------------

class QueryTest : public ::testing::Test {
 protected:
  // Built afresh for each test. The appended line gives the block two string tables, 040904E4 and
  // 040704B0, and a Translation value of two pairs.
  Bytes block_ = BuildBlock(Parse(std::string(kModuleDescription) + "Translation 0407 04B0\n"));
};

TEST_F(QueryTest, RootGivesTheFixedFileInformation) {
  // As C++ literals these are one backslash, nothing, and two backslashes. QueryVersionValue skips
  // empty path components, so none of them leaves the root.
  for (const char* path : {"\\", "", "\\\\"}) {
    SCOPED_TRACE(path);
    const void* value = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(QueryVersionValue(block_.data(), static_cast<std::uint32_t>(block_.size()), path,
                                  &value, &length));
    ASSERT_EQ(length, FixedFileInfo::kSize);
    auto info = DecodeFixedFileInfo({static_cast<const std::uint8_t*>(value), length});
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->fileVersionMS, 65536u);
    EXPECT_EQ(info->fileVersionLS, 1u);
  }
}

TEST_F(QueryTest, TranslationTableHoldsThePairsInOrder) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(QueryVersionValue(block_.data(), static_cast<std::uint32_t>(block_.size()),
                                "\\VarFileInfo\\Translation", &value, &length));
  // Two pairs of four bytes each, in the order of the statements; QueryLikeServer depends on the
  // first one coming first. Within a pair the language is the low half of the word, so 0409 04E4
  // reads as 0x04E40409.
  ASSERT_EQ(length, 8u);
  const auto* p = static_cast<const std::uint8_t*>(value);
  EXPECT_EQ(U32(p), 0x04E40409u);
  EXPECT_EQ(U32(p + 4), 0x04B00407u);
}

TEST_F(QueryTest, ServerFindsTheStringsThroughTheFirstTranslation) {
  EXPECT_EQ(QueryLikeServer(block_, "CompanyName"), "ZEB Software");
  EXPECT_EQ(QueryLikeServer(block_, "FileDescription"), "ZEB Mail - EX");
  EXPECT_EQ(QueryLikeServer(block_, "FileVersion"), "v1.01");
  EXPECT_EQ(QueryLikeServer(block_, "InternalName"), "ZEBTERM");
  EXPECT_EQ(QueryLikeServer(block_, "OriginalFilename"), "zebterm.dll");
  const void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(QueryVersionValue(block_.data(), static_cast<std::uint32_t>(block_.size()),
                                "\\StringFileInfo\\040904e4\\CompanyName", &value, &length));
  EXPECT_EQ(length, 13u);  // "ZEB Software" and its NUL
}

TEST_F(QueryTest, FindsPathsWithoutRegardToCaseAndNothingElse) {
  struct Case {
    const char* path;
    std::optional<std::string> value;
  };
  // A trailing backslash only adds an empty component, which is skipped. A key must match over its
  // whole length, and no level may be left out. Asking below a string finds nothing because its
  // children would begin at or past its end. The root's own key is no part of a path, so naming it
  // searches the root's children in vain.
  const Case cases[] = {
      {"\\StringFileInfo\\040904E4\\CompanyName", "ZEB Software"},
      {"\\STRINGFILEINFO\\040904e4\\companyname", "ZEB Software"},
      {"\\StringFileInfo\\040704b0\\InternalName", "ZEBTERM"},  // every table has every string
      {"\\StringFileInfo\\040904e4\\CompanyName\\", "ZEB Software"},
      {"\\StringFileInfo\\040904e4\\Company", std::nullopt},
      {"\\StringFileInfo\\040904e4\\CompanyNameX", std::nullopt},
      {"\\StringFileInfo\\040904e5\\CompanyName", std::nullopt},
      {"\\StringFileInfo\\CompanyName", std::nullopt},
      {"\\VarFileInfo\\CompanyName", std::nullopt},
      {"\\StringFileInfo\\040904e4\\CompanyName\\More", std::nullopt},  // deeper than the tree
      {"\\VarFileInfo\\Translation\\More", std::nullopt},
      {"\\VS_VERSION_INFO", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(QueryString(block_, c.path), c.value);
  }
  // A null path is refused before a string_view is made from it, and null output pointers are
  // allowed.
  EXPECT_FALSE(QueryVersionValue(block_.data(), 64, nullptr, nullptr, nullptr));
}

// --- Hostile blocks ---------------------------------------------------------

// A block held in an allocation of exactly its size, so that a read past it
// is a fault the address sanitizer reports.
struct ExactBuffer {
  // Copying through iterators allocates for the present contents only. A vector that was shrunk by
  // resize keeps its larger allocation, in which a read just past the end would go unnoticed.
  explicit ExactBuffer(const Bytes& b) : bytes(b.begin(), b.end()) {}
  std::uint32_t size() const { return static_cast<std::uint32_t>(bytes.size()); }
  Bytes bytes;
};

// True when every value a query gives lies inside the buffer.
bool QueriesStayInside(const Bytes& bytes, std::uint32_t size) {
  // The paths stop at different depths: the root, a binary value, a table without a value, a
  // string, and a name below a string.
  const char* paths[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904e4",
                         "\\StringFileInfo\\040904e4\\CompanyName",
                         "\\StringFileInfo\\040904e4\\OriginalFilename\\x"};
  for (const char* path : paths) {
    const void* value = nullptr;
    std::uint32_t length = 0;
    // A damaged block may well have nothing at this path, which is a correct answer; only a value
    // that is handed out has to lie within the buffer.
    if (!QueryVersionValue(bytes.data(), size, path, &value, &length)) continue;
    const auto* p = static_cast<const std::uint8_t*>(value);
    if (p < bytes.data() || p + length > bytes.data() + size) return false;
  }
  if (auto entries = ListBlocks(bytes.data(), size)) {
    for (const BlockEntry& e : *entries) {
      if (e.value.data() < bytes.data() || e.value.data() + e.value.size() > bytes.data() + size)
        return false;
    }
  }
  // The result does not matter here. The call makes the dump's own reads run over the damaged
  // bytes under the sanitizer.
  DumpBlock(bytes.data(), size);
  return true;
}

void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

TEST(HostileBlock, BlocksThatDoNotFitAreNotThere) {
  const Bytes good = BuildBlock(Parse(kModuleDescription));
  std::size_t stringFileInfo = 72;  // first child of the root
  struct Case {
    const char* what;
    // A plain function pointer suffices because the lambdas capture nothing; the position of the
    // child to damage is passed in as the second argument.
    void (*spoil)(Bytes&, std::size_t);
  };
  // A child with cbBlock zero matters most: if it were accepted, the next sibling would start at
  // the same place and the walk would never end. The reader's minimum is 5, a 4-byte header and
  // the NUL of an empty key, so a root of 4 is refused too.
  const Case cases[] = {
      {"root cbBlock beyond the buffer",
       [](Bytes& b, std::size_t) { Put16(b, 0, static_cast<std::uint16_t>(b.size() + 1)); }},
      {"root cbBlock zero", [](Bytes& b, std::size_t) { Put16(b, 0, 0); }},
      {"root cbBlock only the header", [](Bytes& b, std::size_t) { Put16(b, 0, 4); }},
      {"root cbValue beyond cbBlock", [](Bytes& b, std::size_t) { Put16(b, 2, 0xFFF0); }},
      {"child cbBlock zero", [](Bytes& b, std::size_t at) { Put16(b, at, 0); }},
      {"child cbBlock beyond its parent",
       [](Bytes& b, std::size_t at) { Put16(b, at, static_cast<std::uint16_t>(b.size())); }},
      {"child key without terminator",
       [](Bytes& b, std::size_t at) {
         Put16(b, at, 8);  // "Stri", no NUL inside the block
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes spoiled = good;
    c.spoil(spoiled, stringFileInfo);
    ExactBuffer buffer(spoiled);
    const void* value = nullptr;
    std::uint32_t length = 0;
    // The damaged block is the root or its first child, so it stands on the way to the string.
    // Both whole-tree calls must also refuse, rather than return the part read before the damage.
    EXPECT_FALSE(QueryVersionValue(buffer.bytes.data(), buffer.size(),
                                   "\\StringFileInfo\\040904e4\\CompanyName", &value, &length));
    EXPECT_FALSE(ListBlocks(buffer.bytes.data(), buffer.size()).has_value());
    EXPECT_FALSE(DumpBlock(buffer.bytes.data(), buffer.size()).has_value());
  }
}

TEST(HostileBlock, KeyRunningToTheEndOfTheBufferIsNotThere) {
  // The header gives cbBlock 8 and cbValue 0, which fits the buffer, so only the search for the
  // key's NUL can refuse it. That search may cover the four key bytes and no more.
  ExactBuffer buffer(Bytes{8, 0, 0, 0, 'V', 'S', '_', 'V'});
  EXPECT_FALSE(QueryVersionValue(buffer.bytes.data(), buffer.size(), "\\", nullptr, nullptr));
  EXPECT_FALSE(ListBlocks(buffer.bytes.data(), buffer.size()).has_value());
}

TEST(HostileBlock, EveryShortLoadIsRefused) {
  const Bytes good = BuildBlock(Parse(kModuleDescription));
  // The root's cbBlock is the size of the complete block, so any shorter load fails the root's
  // check against the loaded size. Below four bytes even the header does not fit, and at zero the
  // buffer's data pointer may be null.
  for (std::size_t size = 0; size < good.size(); ++size) {
    SCOPED_TRACE(size);
    ExactBuffer buffer(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)));
    EXPECT_FALSE(QueryVersionValue(buffer.bytes.data(), buffer.size(), "\\", nullptr, nullptr));
    EXPECT_FALSE(ListBlocks(buffer.bytes.data(), buffer.size()).has_value());
  }
}

TEST(HostileBlock, RandomDamageNeverLeadsOutsideTheBuffer) {
  const Bytes good = BuildBlock(Parse(kModuleDescription));
  // A constant seed with a generator whose sequence the standard defines makes the round number in
  // a failure message enough to repeat it.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    Bytes damaged = good;
    int hits = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < hits; ++i) {
      damaged[random() % damaged.size()] = static_cast<std::uint8_t>(random());
    }
    // Cuts off 0 to 7 bytes, so that damage inside the block also meets a root that claims more
    // than was loaded.
    damaged.resize(damaged.size() - random() % 8);
    ExactBuffer buffer(damaged);
    ASSERT_TRUE(QueriesStayInside(buffer.bytes, buffer.size())) << "round " << round;
  }
}

// --- Dump -------------------------------------------------------------------

TEST(DumpBlock, ListsFixedInfoTranslationsAndQuotedStrings) {
  // The quotes inside the string value check that the dump escapes them, as the value is itself
  // printed between quotes.
  Bytes b =
      BuildBlock(Parse("FileVersion 1.0.0.1\nProductVersion 2.0.0.0\nTranslation 0409 04E4\n"
                       "String CompanyName ZEB \"Soft\" ware\n"));
  // A refused dump turns into "(none)" and so shows up as an ordinary text difference. The
  // comparison is exact, column spacing and final newline included.
  EXPECT_EQ(DumpBlock(b.data(), static_cast<std::uint32_t>(b.size())).value_or("(none)"),
            "VS_VERSION_INFO\n"
            "  FileVersion     1.0.0.1\n"
            "  ProductVersion  2.0.0.0\n"
            "  FileFlagsMask   0x0000003F\n"
            "  FileFlags       0x00000000\n"
            "  FileOS          0x00010001\n"
            "  FileType        0x00000002\n"
            "  FileSubtype     0x00000000\n"
            "  FileDate        0x00000000 0x00000000\n"
            "  StringFileInfo\n"
            "    040904E4\n"
            "      CompanyName       \"ZEB \\\"Soft\\\" ware\"\n"
            "  VarFileInfo\n"
            "    Translation     0409 04E4\n");
}

// --- Module files -----------------------------------------------------------

class ModuleFileTest : public ::testing::Test {
 protected:

  // The stream is a temporary, so it is flushed and closed before the path is returned and the
  // reader sees the complete file. A second call with the same name replaces the contents.
  std::string WriteFile(const char* name, const Bytes& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  static Bytes ReadFile(const char* path) {
    // Stream buffer iterators deliver the raw bytes, whereas formatted extraction would drop those
    // that look like white space.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Nothing to be found in the file: the three calls agree.
  static void ExpectNoVersion(const std::string& path) {
    EXPECT_TRUE(ReadEmbeddedBlock(path.c_str()).empty());
    EXPECT_EQ(GetVersionInfoSize(path.c_str()), 0u);
    // A real buffer is passed so that the false below comes from the missing block and not from
    // the check for a null output pointer.
    std::uint8_t out[16];
    EXPECT_FALSE(GetVersionInfo(path.c_str(), out, sizeof out));
  }

  // Must stay declared before dir_, which is initialised from it; members are constructed in the
  // order of their declaration.
  zeb::testing::TempDir scratch_;
  std::filesystem::path dir_{scratch_.path()};
};

Bytes TestDescriptionBlock() {
  std::ifstream in(ZEB_VERSION_TEST_DESCRIPTION, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return BuildBlock(Parse(text));
}

TEST_F(ModuleFileTest, OwnExecutableCarriesItsBlock) {
  const Bytes expected = TestDescriptionBlock();
  ASSERT_FALSE(expected.empty());
  Bytes section = ReadEmbeddedBlock("/proc/self/exe");
  ASSERT_GE(section.size(), expected.size());  // a sanitizer may pad the section
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), section.begin()));

  // The size comes from the root's cbBlock and not from the section's length, so it matches
  // exactly even when the section is padded.
  std::uint32_t size = GetVersionInfoSize("/proc/self/exe");
  ASSERT_EQ(size, expected.size());
  Bytes loaded(size);
  ASSERT_TRUE(GetVersionInfo("/proc/self/exe", loaded.data(), size));
  EXPECT_EQ(loaded, expected);
  EXPECT_EQ(QueryLikeServer(loaded, "CompanyName"), "ZEB Software");
  EXPECT_EQ(QueryLikeServer(loaded, "FileDescription"), "Test block #1 for   version_test");
  // An empty string that is present gives "" here, not nullopt, because its NUL is stored.
  EXPECT_EQ(QueryLikeServer(loaded, "Comments"), "");
  EXPECT_EQ(QueryString(loaded, "\\StringFileInfo\\040704B0\\InternalName"), "VTEST");
  const void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(QueryVersionValue(loaded.data(), size, "\\", &value, &length));
  auto fixed = DecodeFixedFileInfo({static_cast<const std::uint8_t*>(value), length});
  ASSERT_TRUE(fixed.has_value());
  // The two words stand for version 1.2.3.65535, which gives each part a different value and takes
  // the last one to its limit.
  EXPECT_EQ(fixed->fileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->fileVersionLS, 0x0003FFFFu);
}

TEST_F(ModuleFileTest, ShortLoadCopiesOnlyWhatFits) {
  const Bytes expected = TestDescriptionBlock();
  ASSERT_GT(expected.size(), 100u);
  // The filler shows whether anything is written past the requested 100 bytes. A short load still
  // returns true, since GetVersionInfo copies the smaller of the buffer size and the block size.
  Bytes out(expected.size(), 0xEE);
  ASSERT_TRUE(GetVersionInfo("/proc/self/exe", out.data(), 100));
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 100, out.begin()));
  EXPECT_EQ(out[100], 0xEE);
}

TEST_F(ModuleFileTest, MissingFileDirectoryAndRandomBytesHaveNone) {
  // Each file is turned away at a different point: opening fails, the directory is no regular
  // file, the empty file has no room for an ELF header, and the noise has no ELF identification.
  ExpectNoVersion((dir_ / "absent.dll").string());
  ExpectNoVersion(dir_.string());
  ExpectNoVersion(WriteFile("empty.dll", {}));
  std::mt19937 random(7);
  Bytes noise(8192);
  for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  ExpectNoVersion(WriteFile("noise.dll", noise));
  // Only the first seven bytes are made valid, which gets the file past the identification check
  // and leaves the table offset, entry size and counts to the noise. The constant seed keeps those
  // the same in every run.
  const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', ELFCLASS64, ELFDATA2LSB, EV_CURRENT};
  std::memcpy(noise.data(), ident, sizeof ident);  // an ELF64 LE header over noise
  ExpectNoVersion(WriteFile("noise-elf.dll", noise));
}

TEST_F(ModuleFileTest, TruncatedCopiesOfTheExecutableHaveNone) {
  const Bytes exe = ReadFile("/proc/self/exe");
  ASSERT_GT(exe.size(), 4096u);
  Elf64_Ehdr header;
  std::memcpy(&header, exe.data(), sizeof header);  // this machine is little-endian too
  const std::size_t tableOffset = header.e_shoff;
  const std::size_t tableEnd = tableOffset + std::size_t{header.e_shnum} * header.e_shentsize;
  ASSERT_LE(tableEnd, exe.size());
  // The uncut copy must yield a block, otherwise the empty results for the cuts would prove
  // nothing.
  ASSERT_FALSE(ReadEmbeddedBlock(WriteFile("whole.dll", exe).c_str()).empty());
  // Every cut loses at least the end of the section header table.
  const std::size_t cuts[] = {
      1, 4, 16, 63, 64, tableOffset / 2, tableOffset, tableOffset + 64, tableEnd - 1};
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    ExpectNoVersion(WriteFile("cut.dll", Bytes(exe.begin(), exe.begin() + cut)));
  }
}

// A minimal ELF64 file, laid out by hand: header, the block, the section
// name table, then the section header table (null, .shstrtab, .zebver).
class TinyElf {
 public:
  static constexpr std::size_t kBlockAt = 64;
  // The first name starts at 1, after the empty name of the null section, and takes 9 characters
  // and a NUL, so the second starts at 11. These are the sh_name values the constructor writes.
  static constexpr char kNames[] = "\0.shstrtab\0.zebver";  // with the literal's NUL: 19
  static constexpr std::size_t kNamesSize = sizeof kNames;

  explicit TinyElf(const Bytes& block) {
    // For a block of 156 bytes the names start at 220 and end at 239, the table is rounded up to
    // 240, and three 64-byte entries bring the file to 432. The table comes last, which the prefix
    // test relies on.
    namesAt_ = kBlockAt + block.size();
    tableAt_ = (namesAt_ + kNamesSize + 7) & ~std::size_t{7};
    // Zero filling supplies the null section and each header field not set below. The buffer must
    // have its final size first, as Put writes in place without growing it.
    bytes_.assign(tableAt_ + 3 * sizeof(Elf64_Shdr), 0);
    std::memcpy(&bytes_[0], ELFMAG, SELFMAG);
    bytes_[EI_CLASS] = ELFCLASS64;
    bytes_[EI_DATA] = ELFDATA2LSB;
    bytes_[EI_VERSION] = EV_CURRENT;
    Header(offsetof(Elf64_Ehdr, e_type), 2, ET_DYN);
    Header(offsetof(Elf64_Ehdr, e_shoff), 8, tableAt_);
    Header(offsetof(Elf64_Ehdr, e_ehsize), 2, sizeof(Elf64_Ehdr));
    Header(offsetof(Elf64_Ehdr, e_shentsize), 2, sizeof(Elf64_Shdr));
    Header(offsetof(Elf64_Ehdr, e_shnum), 2, 3);
    Header(offsetof(Elf64_Ehdr, e_shstrndx), 2, 1);
    std::memcpy(&bytes_[kBlockAt], block.data(), block.size());
    std::memcpy(&bytes_[namesAt_], kNames, kNamesSize);
    Section(1, offsetof(Elf64_Shdr, sh_name), 4, 1);
    Section(1, offsetof(Elf64_Shdr, sh_type), 4, SHT_STRTAB);
    Section(1, offsetof(Elf64_Shdr, sh_offset), 8, namesAt_);
    Section(1, offsetof(Elf64_Shdr, sh_size), 8, kNamesSize);
    Section(2, offsetof(Elf64_Shdr, sh_name), 4, 11);
    Section(2, offsetof(Elf64_Shdr, sh_type), 4, SHT_PROGBITS);
    Section(2, offsetof(Elf64_Shdr, sh_offset), 8, kBlockAt);
    Section(2, offsetof(Elf64_Shdr, sh_size), 8, block.size());
  }

  // Header and Section stay public so that a test can overwrite a field after construction. The
  // caller gives the field's width in bytes, and a width of 1 also reaches the identification
  // bytes.
  void Header(std::size_t at, int width, std::uint64_t v) { Put(at, width, v); }
  void Section(int index, std::size_t field, int width, std::uint64_t v) {
    Put(tableAt_ + index * sizeof(Elf64_Shdr) + field, width, v);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  void Put(std::size_t at, int width, std::uint64_t v) {
    // Writes the low byte first whatever the machine's own order, and drops the bits of v beyond
    // the given width.
    for (int i = 0; i < width; ++i) bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

  Bytes bytes_;
  std::size_t namesAt_ = 0;
  std::size_t tableAt_ = 0;
};

TEST_F(ModuleFileTest, HandMadeElfFileIsRead) {
  const Bytes block = BuildBlock(Parse(kModuleDescription));
  TinyElf elf(block);
  std::string path = WriteFile("tiny.dll", elf.bytes());
  // The section was laid out without padding, so the whole section, and not just its beginning,
  // must equal the block.
  EXPECT_EQ(ReadEmbeddedBlock(path.c_str()), block);
  EXPECT_EQ(GetVersionInfoSize(path.c_str()), block.size());
}

TEST_F(ModuleFileTest, ExtendedSectionNumberingIsFollowed) {
  const Bytes block = BuildBlock(Parse(kModuleDescription));
  TinyElf elf(block);
  // Each escape is handled on its own in ReadLayout; using both makes it take the count 3 and the
  // name index 1 from section 0 and then find the same block as before.
  elf.Header(offsetof(Elf64_Ehdr, e_shnum), 2, 0);              // count in section 0's sh_size
  elf.Header(offsetof(Elf64_Ehdr, e_shstrndx), 2, SHN_XINDEX);  // name index in its sh_link
  elf.Section(0, offsetof(Elf64_Shdr, sh_size), 8, 3);
  elf.Section(0, offsetof(Elf64_Shdr, sh_link), 4, 1);
  EXPECT_EQ(ReadEmbeddedBlock(WriteFile("tiny.dll", elf.bytes()).c_str()), block);
}

TEST_F(ModuleFileTest, HostileElfFieldsGiveNothing) {
  const Bytes block = BuildBlock(Parse(kModuleDescription));
  // This is 2^64 - 256, so adding a modest size to it wraps round to a small number that would
  // look like a place inside the file.
  constexpr std::uint64_t kHuge = 0xFFFFFFFFFFFFFF00u;
  struct Case {
    const char* what;
    void (*spoil)(TinyElf&);
  };
  // Each case damages one thing in a file that otherwise reads correctly. The count 0xFEFF asks
  // for about 4 MiB of table, below the reader's own limit, so the file's length has to refuse it.
  // Index 3 is the first one past the three sections. Cutting one byte from the name table removes
  // the NUL that ends ".zebver".
  const Case cases[] = {
      {"bad magic", [](TinyElf& e) { e.Header(1, 1, 'X'); }},
      {"32-bit class", [](TinyElf& e) { e.Header(EI_CLASS, 1, ELFCLASS32); }},
      {"big-endian", [](TinyElf& e) { e.Header(EI_DATA, 1, ELFDATA2MSB); }},
      {"no section table", [](TinyElf& e) { e.Header(offsetof(Elf64_Ehdr, e_shoff), 8, 0); }},
      {"section table past the end",
       [](TinyElf& e) { e.Header(offsetof(Elf64_Ehdr, e_shoff), 8, e.bytes().size()); }},
      {"section table offset overflows",
       [](TinyElf& e) { e.Header(offsetof(Elf64_Ehdr, e_shoff), 8, kHuge); }},
      {"entry size too small",
       [](TinyElf& e) { e.Header(offsetof(Elf64_Ehdr, e_shentsize), 2, 32); }},
      {"more sections than the file holds",
       [](TinyElf& e) { e.Header(offsetof(Elf64_Ehdr, e_shnum), 2, 0xFEFF); }},
      {"name table index out of range",
       [](TinyElf& e) { e.Header(offsetof(Elf64_Ehdr, e_shstrndx), 2, 3); }},
      {"escaped count too large",
       [](TinyElf& e) {
         // A zero count sends the reader to section 0 for the real one. The value there is
         // compared with a quotient of the table limit, so it is refused before it could overflow
         // in a multiplication.
         e.Header(offsetof(Elf64_Ehdr, e_shnum), 2, 0);
         e.Section(0, offsetof(Elf64_Shdr, sh_size), 8, kHuge);
       }},
      {"name table past the end",
       [](TinyElf& e) { e.Section(1, offsetof(Elf64_Shdr, sh_offset), 8, kHuge); }},
      {"name table size overflows",
       [](TinyElf& e) { e.Section(1, offsetof(Elf64_Shdr, sh_size), 8, kHuge); }},
      {"name table occupies no bytes",
       [](TinyElf& e) { e.Section(1, offsetof(Elf64_Shdr, sh_type), 4, SHT_NOBITS); }},
      {"section name past the name table",
       [](TinyElf& e) { e.Section(2, offsetof(Elf64_Shdr, sh_name), 4, 0x7FFFFFFF); }},
      {"section name without terminator",
       [](TinyElf& e) { e.Section(1, offsetof(Elf64_Shdr, sh_size), 8, TinyElf::kNamesSize - 1); }},
      {"block past the end",
       [](TinyElf& e) { e.Section(2, offsetof(Elf64_Shdr, sh_offset), 8, e.bytes().size() - 8); }},
      {"block offset and size overflow",
       [](TinyElf& e) {
         // The sum of offset and size wraps to 0x100, which a check on the end position alone
         // would accept. The reader compares the offset with the file's length first.
         e.Section(2, offsetof(Elf64_Shdr, sh_offset), 8, kHuge);
         e.Section(2, offsetof(Elf64_Shdr, sh_size), 8, 0x200);
       }},
      {"block occupies no bytes",
       [](TinyElf& e) { e.Section(2, offsetof(Elf64_Shdr, sh_type), 4, SHT_NOBITS); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh file for each case, so that no damage carries over into the next.
    TinyElf elf(block);
    c.spoil(elf);
    ExpectNoVersion(WriteFile("hostile.dll", elf.bytes()));
  }
}

TEST_F(ModuleFileTest, EveryPrefixOfAnElfFileHasNone) {
  TinyElf elf(BuildBlock(Parse(kModuleDescription)));
  const Bytes& whole = elf.bytes();
  // The section header table ends the file and the block's section is its last entry, so losing a
  // single byte already makes the table incomplete.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    std::string path = WriteFile("prefix.dll", Bytes(whole.begin(), whole.begin() + size));
    EXPECT_TRUE(ReadEmbeddedBlock(path.c_str()).empty());
  }
}

TEST_F(ModuleFileTest, BlockWithMalformedRootHasNoSize) {
  Bytes block = BuildBlock(Parse(kModuleDescription));
  // Byte 4 is the first character of the root's key, after cbBlock and cbValue; the sizes stay
  // valid, so only the key check can object.
  block[4] = 'X';  // root key no longer VS_VERSION_INFO
  std::string path = WriteFile("badroot.dll", TinyElf(block).bytes());
  // ReadEmbeddedBlock returns the section's bytes without looking into them. The root is examined
  // one step later, in GetVersionInfoSize, which is why the two answers differ.
  EXPECT_FALSE(ReadEmbeddedBlock(path.c_str()).empty());
  EXPECT_EQ(GetVersionInfoSize(path.c_str()), 0u);
}

}  // namespace
}  // namespace zeb::version
