// The text parts' line ends, labels and quoted-printable lines.
#include "server/gateway/body_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::server {
namespace {

TEST(BodyText, EveryLineEndBecomesLf) {
  // The "\r\r\n" after d is a lone CR followed by a CR LF, hence two line ends; the CR at the very
  // end has no following character to look at.
  EXPECT_EQ(NormalLineEnds("a\r\nb\nc\rd\r\r\ne\r"), "a\nb\nc\nd\n\ne\n");
  EXPECT_EQ(NormalLineEnds("plain\n"), "plain\n");
}

TEST(BodyText, LabelsFollowTheBytes) {
  struct Case {
    std::string text;
    TextLabels labels;
    const char* lines;
  };
  // The 998 and 999 octet texts sit on either side of the limit. The 999 one has no LF, so it also
  // checks that an unfinished last line is measured.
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
  // Labels are set by hand, because LabelsOf would not ask for quoted-printable on lines this
  // short.
  const TextLabels qp{.eightBit = true, .quotedPrintable = true};
  // The blank inside the line stands, while the blank and the tab before an LF become =20 and =09.
  EXPECT_EQ(EncodedText("a=b caf\xE9 \nend\t\n", qp), "a=3Db caf=E9=20\nend=09\n");
  const std::string encoded = EncodedText(std::string(200, 'x') + "\n", qp);
  // The first two lines are 76 characters with their "=".
  EXPECT_EQ(encoded, std::string(75, 'x') + "=\n" + std::string(75, 'x') + "=\n" +
                         std::string(50, 'x') + "\n");
  EXPECT_EQ(EncodedText("as it is\n", {}), "as it is\n");
}

}  // namespace
}  // namespace zeb::server
