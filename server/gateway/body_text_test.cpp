// The text parts' line ends, labels (UTF-8 ones too) and quoted-printable
// lines, which never break inside a UTF-8 character.
#include "server/gateway/body_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text/utf8.h"

namespace zeb::server {
namespace {

TEST(BodyText, EveryLineEndBecomesLf) {
  // In "d\r\r\n" the first CR is lone and becomes an LF, while the second is dropped because its
  // LF follows, so two line ends come out. The CR that closes the text has no byte after it and
  // also counts as lone.
  EXPECT_EQ(NormalLineEnds("a\r\nb\nc\rd\r\r\ne\r"), "a\nb\nc\nd\n\ne\n");
  EXPECT_EQ(NormalLineEnds("plain\n"), "plain\n");
}

TEST(BodyText, LabelsFollowTheBytes) {
  struct Case {
    std::string text;
    TextLabels labels;
    const char* lines;
  };
  // The limit counts a line without its LF: 998 characters plus LF still go unlabelled, 999 need
  // quoted-printable. The 999 case without an LF shows that an unterminated last line is measured
  // too.
  const Case cases[] = {
      {"plain\n", {}, "Content-Type: text/plain; charset=us-ascii\n"},
      {"caf\xE9\n",
       {.eightBit = true},
       "Content-Type: text/plain; charset=windows-1252\nContent-Transfer-Encoding: 8bit\n"},
      {std::string(998, 'x') + "\n", {}, "Content-Type: text/plain; charset=us-ascii\n"},
      {std::string(999, 'x'),
       {.quotedPrintable = true},
       "Content-Type: text/plain; charset=us-ascii\n"
       "Content-Transfer-Encoding: quoted-printable\n"},
      {"\xE9" + std::string(999, 'x') + "\n",
       {.eightBit = true, .quotedPrintable = true},
       "Content-Type: text/plain; charset=windows-1252\n"
       "Content-Transfer-Encoding: quoted-printable\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(LabelsOf(c.text), c.labels);
    EXPECT_EQ(TextPartLabels(c.labels), c.lines);
  }
}

TEST(BodyText, QuotedPrintableKeepsEveryByteInShortLines) {
  const TextLabels qp{.eightBit = true, .quotedPrintable = true};
  // A blank or tab is escaped only as the last byte of its line, so the one before "caf" stands
  // while the one before the LF becomes =20.
  EXPECT_EQ(EncodedText("a=b caf\xE9 \nend\t\n", qp), "a=3Db caf=E9=20\nend=09\n");
  const std::string encoded = EncodedText(std::string(200, 'x') + "\n", qp);
  // A soft break's "=" takes one of the 76 columns, which leaves 75 for text: 200 characters split
  // as 75, 75 and 50.
  EXPECT_EQ(encoded, std::string(75, 'x') + "=\n" + std::string(75, 'x') + "=\n" +
                         std::string(50, 'x') + "\n");
  EXPECT_EQ(EncodedText("as it is\n", {}), "as it is\n");
}

TEST(BodyText, Utf8TextsAreLabelledUtf8) {
  struct Case {
    std::string text;
    TextLabels labels;
    const char* lines;
  };
  // The set alone does not set utf8; a text without 8-bit bytes stays us-ascii.
  const Case cases[] = {
      {"plain\n", {}, "Content-Type: text/plain; charset=us-ascii\n"},
      {"\xCE\xB1\n",
       {.eightBit = true, .utf8 = true},
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n"},
      {"\xCE\xB1" + std::string(999, 'x'),
       {.eightBit = true, .quotedPrintable = true, .utf8 = true},
       "Content-Type: text/plain; charset=utf-8\n"
       "Content-Transfer-Encoding: quoted-printable\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(LabelsOf(c.text, TextCharset::Utf8), c.labels);
    EXPECT_EQ(TextPartLabels(c.labels), c.lines);
  }
}

// The bytes one encoded line stands for, its soft break dropped.
std::string DecodedLine(std::string_view line) {
  // A final "=" can only be a soft break, since an encoded byte has two hex digits after its "=".
  if (line.ends_with("=")) line.remove_suffix(1);
  std::string bytes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '=') {
      bytes += line[i];
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return bytes;
}

// Each encoded line holds whole characters, wherever the line's characters
// of two, three or four bytes bring the 76th column.
TEST(BodyText, QuotedPrintableLinesOfUtf8KeepCharactersWhole) {
  const TextLabels qp{.eightBit = true, .quotedPrintable = true, .utf8 = true};
  for (const std::string_view character : {"\xCE\xB1", "\xE6\x9D\xB1", "\xF0\x9F\x8E\x89"}) {
    // The characters encode to 6, 9 or 12 columns, so whole ones fill 72 of the 75 usable columns.
    // The lead shifts that end; with 3 the first line is filled exactly, 76 with its "=".
    for (std::size_t lead = 0; lead < 4; ++lead) {
      std::string line(lead, 'x');
      for (int i = 0; i < 100; ++i) line += character;
      SCOPED_TRACE(std::to_string(lead) + " before " + std::to_string(character.size()) +
                   "-byte characters");
      const std::string encoded = EncodedText(line + "\n", qp);
      std::string decoded;
      for (std::size_t start = 0; start < encoded.size();) {
        // The LF added to the input is kept by the encoding, so every encoded line has one to
        // find.
        const std::size_t end = encoded.find('\n', start);
        const std::string_view piece(encoded.data() + start, end - start);
        EXPECT_LE(piece.size(), 76u);
        // Each line is checked by itself because joining the lines would mend a split character
        // and hide the break.
        EXPECT_TRUE(IsValidUtf8(DecodedLine(piece))) << piece;
        decoded += DecodedLine(piece);
        start = end + 1;
      }
      EXPECT_EQ(decoded, line);
    }
  }
}

}  // namespace
}  // namespace zeb::server
