// The line decoders on tables of lines: the base64 alphabet, whole and
// short groups, pad marks early and late, characters to skip; uuencoded
// lines whole, empty, short of what they announce (trailing blanks lost in
// the mail); and neither decoder writing past its output, whatever the
// line says.
#include "terminal/ui/attachment_decoders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zeb::terminal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Decoder = std::size_t (*)(std::string_view, std::span<std::uint8_t>);

Bytes Of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::size_t kGuard = 32;

// Decodes into the first `room` bytes of a larger array and checks that
// the bytes after them were left alone.
Bytes Decode(Decoder decoder, std::string_view line, std::size_t room = kDecodedLineMax) {
  std::array<std::uint8_t, kDecodedLineMax + kGuard> area;
  area.fill(kGuardByte);
  const std::size_t n = decoder(line, std::span(area).first(room));
  EXPECT_LE(n, room) << "line " << line;
  EXPECT_TRUE(
      std::all_of(area.begin() + room, area.end(), [](std::uint8_t b) { return b == kGuardByte; }))
      << "written past the output, line " << line;
  return Bytes(area.begin(), area.begin() + std::min(n, room));
}

TEST(Base64Value, EveryByteIsAValuePadOrInvalid) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int code = 0; code < 256; ++code) {
    const char ch = static_cast<char>(code);
    const std::size_t at = kAlphabet.find(ch);
    const int expected = ch == '='                      ? kBase64Pad
                         : at == std::string_view::npos ? kBase64Invalid
                                                        : static_cast<int>(at);
    EXPECT_EQ(Base64Value(ch), expected) << "code " << code;
  }
}

TEST(Base64DecodeLine, GroupsPadsAndSkippedCharacters) {
  struct Case {
    std::string line;
    Bytes bytes;
  };
  const Case cases[] = {
      {"QQ==", {0x41}},
      {"QUI=", {0x41, 0x42}},
      {"QUJD", {0x41, 0x42, 0x43}},
      {"Q U\rJ\tD", {0x41, 0x42, 0x43}},  // blanks, CR, tab skipped
      {"\x80QU-JD\xFF", {0x41, 0x42, 0x43}},
      {"QUJDRA", {0x41, 0x42, 0x43, 0x44}},         // a last group of 2 gives 1 byte
      {"QUJDREU", {0x41, 0x42, 0x43, 0x44, 0x45}},  // of 3, 2 bytes
      {"QUJDR", {0x41, 0x42, 0x43}},                // a single character left gives none
      {"QQ=", {0x41}},
      {"QQ==QUJD", {0x41}},  // the pad ends the line
      {"QUI=QUJD", {0x41, 0x42}},
      {"=QUJ", {}},  // '=' first in a group
      {"Q=JD", {}},  // or second
      {"QUJD=QUJ", {0x41, 0x42, 0x43}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Decode(&Base64DecodeLine, c.line), c.bytes);
  }
}

TEST(Base64DecodeLine, FullLinesGiveThreeBytesPerFourCharacters) {
  std::string line;
  for (int k = 0; k < 19; ++k) line += "TWFu";
  ASSERT_EQ(line.size(), 76u);
  std::string man;
  for (int k = 0; k < 19; ++k) man += "Man";
  EXPECT_EQ(Decode(&Base64DecodeLine, line), Of(man)) << "57 bytes";

  const std::string longest(TextReader::kMaxLineRead, 'Q');
  EXPECT_EQ(Decode(&Base64DecodeLine, longest).size(), kDecodedLineMax)
      << "the longest line read fills the output exactly";
}

TEST(UudecodeLine, LinesGiveExactlyTheBytesTheyAnnounce) {
  const std::string zeros(6, '\0');
  struct Case {
    std::string line;
    Bytes bytes;
  };
  const Case cases[] = {
      {"M5&AE('%U:6-K(&)R;W=N(&9O>\"!J=6UP<R!O=F5R('1H92!L87IY(&1O9R$A",
       Of("The quick brown fox jumps over the lazy dog!!")},
      {",:&5L;&\\@=V]R;&0*\n", Of("hello world\n")},
      {",:&5L;&\\@=V]R;&0*\r\n", Of("hello world\n")},
      {")86)C````````", Of("abc" + zeros)},
      {")86)C", Of("abc" + zeros)},        // trailing characters lost: they count as 0
      {")86)C      ", Of("abc" + zeros)},  // blanks as old encoders wrote them
      {",:&5L", Of(std::string("hel") + std::string(9, '\0'))},
      {"M", Bytes(45, 0)},
      {"`", {}},
      {"`\n", {}},
      {" ", {}},
      {"", {}},
      {"\n", {}},                    // an empty line inside the data
      {"#86)CXXXXXXXX", Of("abc")},  // characters past the count are not used
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Decode(&UudecodeLine, c.line), c.bytes);
  }
}

TEST(LineDecoders, NeverWritePastTheirOutput) {
  const std::string line(200, 'M');
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{2}, kUuLineMax}) {
    SCOPED_TRACE(room);
    for (int first = 0; first < 256; ++first) {
      for (std::size_t length = 0; length <= 70; length += 7) {
        const std::string uu = static_cast<char>(first) + line.substr(0, length);
        EXPECT_LE(Decode(&UudecodeLine, uu, room).size(), room);
      }
    }
    EXPECT_EQ(Decode(&Base64DecodeLine, line, room).size(), room);
  }
  EXPECT_EQ(Decode(&UudecodeLine, "M" + line.substr(0, 60), 10).size(), 10u);
}

}  // namespace
}  // namespace zeb::terminal
