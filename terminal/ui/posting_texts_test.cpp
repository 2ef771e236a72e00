// The texts of a posting in their outgoing charset: what fits the Windows set
// goes out as it always did, anything else in UTF-8, and no cut at a byte
// count ever splits a character.
#include "terminal/ui/posting_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "terminal/ui/body_wrap.h"

namespace zeb::terminal {
namespace {

using proto::PostCharset;

const std::string kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
const std::string kCafe = "caf\xC3\xA9";                                           // café

std::string Repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

TEST(PostingTexts, APostingGoesInUtf8OnlyWhenOneOfItsTextsNeedsIt) {
  EXPECT_EQ(PostingCharset({"ann@example.org", "Lunch", "plain text", "", ""}),
            PostCharset::Windows1252);
  EXPECT_EQ(PostingCharset({"Zo\xC3\xAB <z@x.fr>", kCafe,
                            "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC", "", ""}),
            PostCharset::Windows1252);
  for (const std::string& odd :
       {kCyrillic, std::string("\xE4\xBD\xA0\xE5\xA5\xBD"), std::string("\xF0\x9F\x98\x80")}) {
    EXPECT_EQ(PostingCharset({"a@b", "s", "body", odd, ""}), PostCharset::Utf8);
    EXPECT_EQ(PostingCharset({"a@b", "s", "body", "", odd + ".txt"}), PostCharset::Utf8);
  }
  EXPECT_EQ(OutgoingText(kCafe, PostCharset::Windows1252), "caf\xE9");
  EXPECT_EQ(OutgoingText(kCafe, PostCharset::Utf8), kCafe);
}

TEST(PostingTexts, AWindowsPostingKeepsTheProtocolsFixedPieces) {
  const std::string body = std::string(199, 'a') + "\n";
  const auto pieces = BodyPieces(body, PostCharset::Windows1252);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 200u);
  EXPECT_EQ(pieces[1], "");
  EXPECT_EQ(CutOutgoing(std::string(200, 'x'), kHeaderFieldBytes, PostCharset::Windows1252).size(),
            127u);
}

TEST(PostingTexts, Utf8PiecesEndOnCharacterBoundaries) {
  // 150 Cyrillic letters of two bytes and one of three: no 200-byte mark
  // falls between characters by luck.
  const std::string body = "a" + Repeated("\xD0\x96", 150) + "\xE2\x82\xAC\n";
  std::string joined;
  for (const std::string_view piece : BodyPieces(body, PostCharset::Utf8)) {
    EXPECT_LE(piece.size(), 200u);
    EXPECT_TRUE(IsValidUtf8(piece)) << piece.size();
    joined += piece;
  }
  EXPECT_EQ(joined, body);

  const std::string subject = Repeated(kCyrillic, 20);  // 240 bytes
  const std::string_view cut = CutOutgoing(subject, kHeaderFieldBytes, PostCharset::Utf8);
  EXPECT_EQ(cut.size(), 126u);
  EXPECT_TRUE(IsValidUtf8(cut));
}

TEST(PostingTexts, SignaturePiecesAreTheLinesAsATextModeReadTakesThem) {
  const std::string signature = LfLineEnds("Ann Lee\r\n" + std::string(250, '-') + "\r\nend");
  const auto pieces = SignaturePieces(signature, PostCharset::Windows1252);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], "Ann Lee\n");
  EXPECT_EQ(pieces[1], std::string(244, '-'));
  EXPECT_EQ(pieces[2], std::string(6, '-') + "\n");
  EXPECT_EQ(pieces[3], "end");

  const std::string cyrillic = Repeated("\xD0\x96", 130) + "\n";  // 260 bytes and LF
  const auto utf8 = SignaturePieces(cyrillic, PostCharset::Utf8);
  ASSERT_EQ(utf8.size(), 2u);
  EXPECT_EQ(utf8[0].size(), 244u);
  EXPECT_TRUE(IsValidUtf8(utf8[0]));
  EXPECT_EQ(std::string(utf8[0]) + std::string(utf8[1]), cyrillic);
}

TEST(PostingTexts, WrappingCountsCharactersNotBytes) {
  // Twenty words of three Cyrillic letters: 20 * 4 - 1 = 79 characters but
  // 139 bytes. Counted in characters the line breaks once, after 18 words.
  std::string line;
  for (int i = 0; i < 20; ++i) line += (i ? " " : "") + Repeated("\xD0\x96", 3);
  std::string counted = line;
  WrapBody({counted.data(), counted.size()}, WrapCounting::Utf8Characters);
  EXPECT_EQ(counted.find('\n'), Repeated("\xD0\x96\xD0\x96\xD0\x96 ", 18).size() - 1);
  EXPECT_EQ(counted.find('\n', counted.find('\n') + 1), std::string::npos);
  std::string bytes = line;
  WrapBody({bytes.data(), bytes.size()});
  EXPECT_LT(bytes.find('\n'), counted.find('\n')) << "bytes counted break the line sooner";
}

}  // namespace
}  // namespace zeb::terminal
