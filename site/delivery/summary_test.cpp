// The summary line a caller's mail list shows: who sent the message and
// what it is about, from the header however it is written and in whatever
// script, never longer than the record holds, never with a character cut
// in two and never with a control character in it; Windows-1252 whenever
// that set holds it, so such records are the bytes they always were.
#include "site/delivery/summary.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <random>
#include <string>

#include "platform/text/utf8.h"
#include "proto/folder_record.h"

namespace zeb::site {
namespace {

// Runs MessageSummary on headers written out as text. The tables pair a header with the exact line
// expected, without its leading blank, and one parameterised test checks every row. The single
// tests after them work out the cuts at forty characters and at 126 bytes. The last two feed
// truncated and random headers, where no exact line is known, and check only length and the
// absence of control characters through ExpectWellFormed.
struct SummaryCase {
  const char* name;
  std::string header;
  std::string summary;
};

// GoogleTest finds this overload by the argument's type and prints the case's name as the
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const SummaryCase& c, std::ostream* out) {
  *out << c.name;
}

class SummaryTable : public ::testing::TestWithParam<SummaryCase> {};

// Each header in the tables ends its last field with a line end, so the CR LF added here makes the
// empty line that closes the header, and the body line after it must not show up in the summary.
TEST_P(SummaryTable, ShowsSenderAndSubject) {
  const SummaryCase& c = GetParam();
  SCOPED_TRACE(c.name);
  // One blank first, then the table's summary.
  EXPECT_EQ(MessageSummary(c.header + "\r\nbody line\r\n"), " " + c.summary);
}

// These rows follow the sender's order of choice: a name in quotes, in plain words or in a
// comment, then the address, then the fixed text. With two mailboxes the comma inside the quotes
// must not end the first one.
const SummaryCase kSenders[] = {
    {"quoted display name", "From: \"Ada Lovelace\" <ada@example.org>\r\nSubject: Engines\r\n",
     "Ada Lovelace  Engines"},
    {"plain display name", "From: Ada Lovelace <ada@example.org>\r\nSubject: Engines\r\n",
     "Ada Lovelace  Engines"},
    {"bare address", "From: ada@example.org\r\nSubject: Engines\r\n", "ada@example.org  Engines"},
    {"address in brackets only", "From: <ada@example.org>\r\nSubject: Engines\r\n",
     "ada@example.org  Engines"},
    {"name in a comment", "From: ada@example.org (Ada Lovelace)\r\nSubject: Engines\r\n",
     "Ada Lovelace  Engines"},
    {"comma inside quotes",
     "From: \"Lovelace, Ada\" <ada@example.org>, bob@example.org\r\n"
     "Subject: Engines\r\n",
     "Lovelace, Ada  Engines"},
    {"escaped quote", "From: \"Ada \\\"AL\\\" Lovelace\" <ada@example.org>\r\nSubject: x\r\n",
     "Ada \"AL\" Lovelace  x"},
    {"empty display name", "From: \"\" <ada@example.org>\r\nSubject: x\r\n", "ada@example.org  x"},
    {"no From", "Subject: Engines\r\n", "(unknown sender)  Engines"},
    {"empty From", "From:\r\nSubject: Engines\r\n", "(unknown sender)  Engines"},
    {"folded From", "From: Ada\r\n Lovelace\r\n <ada@example.org>\r\nSubject: x\r\n",
     "Ada Lovelace  x"},
};
// The first argument is the prefix of the generated test names and must differ among the
// instantiations of this one suite.
INSTANTIATE_TEST_SUITE_P(Senders, SummaryTable, ::testing::ValuesIn(kSenders));

// Blanks and controls next to each other collapse together: the DEL and ESC after "two" become one
// blank. Only the ESC of a terminal sequence goes, and its "[2J" stays as plain text. A Subject:
// holding nothing but blanks cleans to nothing, so it gets the same text as a missing one.
const SummaryCase kSubjects[] = {
    {"folded subject", "From: a@b\r\nSubject: The analytical\r\n\tengine, part\r\n  two\r\n",
     "a@b  The analytical engine, part two"},
    {"missing subject", "From: a@b\r\nTo: c@d\r\n", "a@b  (no subject)"},
    {"blank subject", "From: a@b\r\nSubject:   \r\n", "a@b  (no subject)"},
    {"control characters", "From: Ada\x01Lovelace <a@b>\r\nSubject: one\x07two\x7f\x1b[2Jthree\r\n",
     "Ada Lovelace  one two [2Jthree"},
    {"bare CR inside", "From: a@b\r\nSubject: one\rtwo\r\n", "a@b  one two"},
    {"names without regard to case", "FROM: a@b\r\nsubject: Hi\r\n", "a@b  Hi"},
    {"first field counts", "From: a@b\r\nSubject: first\r\nSubject: second\r\n", "a@b  first"},
    {"LF line ends", "From: a@b\nSubject: plain\n", "a@b  plain"},
    {"mbox envelope line", "From a@b Mon Jan  1 00:00:00 2024\r\nFrom: Ada <a@b>\r\nSubject: s\r\n",
     "Ada  s"},
    {"other fields pass",
     "Received: from x\r\n\tby y\r\nFrom: a@b\r\nX-Subject: no\r\n"
     "Subject: yes\r\n",
     "a@b  yes"},
};
INSTANTIATE_TEST_SUITE_P(Subjects, SummaryTable, ::testing::ValuesIn(kSubjects));

// Decoded, and stored in Windows-1252 where every character fits it.
const SummaryCase kCharsets[] = {
    {"Q-encoded UTF-8 name", "From: =?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <j@b>\r\nSubject: s\r\n",
     "J\xFCrgen M\xFCller  s"},
    {"B-encoded subject", "From: a@b\r\nSubject: =?utf-8?B?R3LDvMOfIEdvdHQ=?=\r\n",
     "a@b  Gr\xFC\xDF Gott"},
    {"Latin-1 word", "From: a@b\r\nSubject: =?ISO-8859-1?Q?caf=E9?= time\r\n", "a@b  caf\xE9 time"},
    {"adjacent words join", "From: a@b\r\nSubject: =?utf-8?Q?one?= =?utf-8?Q?two?=\r\n",
     "a@b  onetwo"},
    {"word in quotes", "From: \"=?utf-8?Q?Ren=C3=A9?=\" <r@b>\r\nSubject: s\r\n", "Ren\xE9  s"},
    {"raw UTF-8", "From: a@b\r\nSubject: Gr\xC3\xBC\xC3\x9F Gott\r\n", "a@b  Gr\xFC\xDF Gott"},
    {"typographic quotes", "From: a@b\r\nSubject: =?utf-8?Q?=E2=80=9Cquoted=E2=80=9D?=\r\n",
     "a@b  \x93quoted\x94"},
    {"outside the set", "From: a@b\r\nSubject: =?utf-8?Q?=E4=BD=A0?= ok\r\n",
     "a@b  \xE4\xBD\xA0 ok"},
    {"other charset", "From: a@b\r\nSubject: =?koi8-r?Q?ab=C1?=\r\n", "a@b  ab\xD0\xB0"},
    {"malformed word stays", "From: a@b\r\nSubject: =?utf-8?X?abc?=\r\n", "a@b  =?utf-8?X?abc?="},
    {"raw Windows bytes", "From: a@b\r\nSubject: caf\xE9\r\n", "a@b  caf\xE9"},
    {"encoded control", "From: a@b\r\nSubject: =?utf-8?Q?a=0D=0Ab?=\r\n", "a@b  a b"},
};
// Expected values here are stored bytes, not UTF-8, wherever the whole line fits Windows-1252: a u
// with diaeresis is the single byte FC. One character outside the set, as in the koi8-r row,
// leaves the line in UTF-8.
INSTANTIATE_TEST_SUITE_P(Charsets, SummaryTable, ::testing::ValuesIn(kCharsets));

// Beyond Windows-1252: the whole line in UTF-8, the Latin letters beside
// the others in UTF-8 too.
const SummaryCase kScripts[] = {
    {"Cyrillic sender and subject",
     "From: =?koi8-r?B?8NLJ18XU?= <p@example.ru>\r\n"
     "Subject: =?utf-8?B?0J/RgNC40LLQtdGCINC40Lcg0JzQvtGB0LrQstGL?=\r\n",
     "Привет  Привет из Москвы"},
    {"Japanese in ISO-2022-JP",
     "From: taro@example.jp\r\nSubject: =?iso-2022-jp?B?GyRCJEskWyRzGyhC?=\r\n",
     "taro@example.jp  にほん"},
    {"Chinese in GB2312",
     "From: =?gb2312?B?zfXQocP3?= <w@example.cn>\r\nSubject: =?utf-8?B?5L2g5aW9?=\r\n",
     "王小明  你好"},
    {"emoji",
     "From: =?utf-8?Q?Zo=C3=AB_=F0=9F=99=82?= <z@b>\r\nSubject: =?utf-8?Q?Party_=F0=9F=8E=89?=\r\n",
     "Zoë 🙂  Party 🎉"},
    {"raw UTF-8 beyond the set",
     "From: a@b\r\nSubject: \xCE\x93\xCE\xB5\xCE\xB9\xCE\xB1 caf\xC3\xA9\r\n", "a@b  Γεια café"},
    {"bidirectional controls", "From: a@b\r\nSubject: =?utf-8?Q?abc=E2=80=AEgpj.exe?=\r\n",
     "a@b  abc gpj.exe"},
};
INSTANTIATE_TEST_SUITE_P(Scripts, SummaryTable, ::testing::ValuesIn(kScripts));

TEST(Summary, HeaderEndsAtTheFirstEmptyLine) {
  // A Subject: after the empty line belongs to the body and is not used. A message that starts
  // with an empty line has no header at all, so both fixed texts appear.
  EXPECT_EQ(MessageSummary("From: a@b\r\n\r\nSubject: in the body\r\n"), " a@b  (no subject)");
  EXPECT_EQ(MessageSummary("\r\nFrom: a@b\r\n"), " (unknown sender)  (no subject)");
}

// Forty characters, however many bytes they take.
TEST(Summary, ALongSenderInAnyScriptIsCutToFortyCharacters) {
  // The letter takes two bytes in UTF-8 and is not in Windows-1252, so forty of the sixty fill 80
  // bytes. The whole line is 1 + 80 + 2 + 1 = 84 bytes, well below 126, which leaves the sender's
  // own limit as the only cut.
  std::string name;
  for (int i = 0; i < 60; ++i) name += "\xCE\xA9";
  const std::string summary = MessageSummary("From: " + name + " <a@b>\r\nSubject: x\r\n\r\n");
  EXPECT_EQ(summary, " " + name.substr(0, 80) + "  x");
}

TEST(Summary, LongSenderLeavesRoomForTheSubject) {
  const std::string name(200, 'n');
  const std::string summary = MessageSummary("From: " + name + " <a@b>\r\nSubject: about\r\n\r\n");
  EXPECT_EQ(summary, " " + std::string(kSenderWidth, 'n') + "  about");
}

TEST(Summary, LongSubjectIsCutToTheRecord) {
  const std::string subject(300, 's');
  const std::string summary = MessageSummary("From: a@b\r\nSubject: " + subject + "\r\n\r\n");
  ASSERT_EQ(summary.size(), kSummaryLength);
  // The six bytes before the subject are the first blank, the three of "a@b" and the two blanks
  // between the parts, so 120 letters of the subject remain.
  EXPECT_EQ(summary, " a@b  " + subject.substr(0, kSummaryLength - 6));
  // The record's field is one byte larger than the longest summary; changing either size alone
  // stops the build here.
  static_assert(kSummaryLength == proto::kSummarySize - 1);
}

TEST(Summary, CutNeverEndsInABlank) {
  // The cut falls right after a word, on the blank before the next one.
  const std::string subject = std::string(119, 'w') + " tail";
  // Six bytes and 119 letters make 125, so byte 126 is the blank before "tail". The cut keeps it
  // and the trimming afterwards removes it, leaving 125 bytes.
  EXPECT_EQ(MessageSummary("From: a@b\r\nSubject: " + subject + "\r\n"),
            " a@b  " + std::string(119, 'w'));
}

// A summary in UTF-8 is cut to 126 bytes on a character, in whichever
// place the cut falls: after characters of one, two, three or four bytes.
TEST(Summary, ACutAt126BytesKeepsCharactersWhole) {
  for (const std::string_view character : {"\xCE\xB1", "\xE6\x9D\xB1", "\xF0\x9F\x8E\x89"}) {
    // The letters in front shift where byte 126 falls within a character. With four-byte
    // characters and no letter, 6 + 30 * 4 = 126 fits exactly; with one letter, 29 characters end
    // at byte 123 and the next would run past the limit.
    for (std::size_t lead = 0; lead < 4; ++lead) {
      SCOPED_TRACE(std::to_string(lead) + " letters before " + std::to_string(character.size()) +
                   "-byte characters");
      std::string subject(lead, 's');
      for (int i = 0; i < 60; ++i) subject += character;
      const std::string summary = MessageSummary("From: a@b\r\nSubject: " + subject + "\r\n");
      const std::string line = " a@b  " + subject;
      EXPECT_TRUE(IsValidUtf8(summary));
      EXPECT_LE(summary.size(), kSummaryLength);
      // Less than one whole character may be left unused, so a cut that drops more than it must
      // also fails.
      EXPECT_GT(summary.size(), kSummaryLength - character.size());
      EXPECT_EQ(summary, line.substr(0, summary.size()));
    }
  }
}

// Where every character fits Windows-1252, the cut counts one byte each.
TEST(Summary, ALatinSummaryIsCutInItsWindowsBytes) {
  std::string subject = "=?utf-8?Q?";
  // Six bytes of prefix and 120 letters give exactly 126 bytes in Windows-1252, so nothing is
  // lost. In UTF-8 the same line takes 246 bytes, and a cut counted there would drop about half
  // the subject.
  for (int i = 0; i < 30; ++i) subject += "=C3=A9=C3=A8=C3=AA=C3=AB";  // 120 letters, 240 bytes
  subject += "?=";
  const std::string summary = MessageSummary("From: a@b\r\nSubject: " + subject + "\r\n");
  ASSERT_EQ(summary.size(), kSummaryLength);
  EXPECT_EQ(summary.substr(0, 10), " a@b  \xE9\xE8\xEA\xEB");
}

// It returns void because ASSERT_FALSE leaves the function with a plain return.
void ExpectWellFormed(const std::string& summary) {
  EXPECT_LE(summary.size(), kSummaryLength);
  // The check needs code points, not stored bytes: Windows-1252 has printable characters between
  // 80 and 9F, such as the quote 93, which would be taken for C1 controls if the bytes were tested
  // directly.
  const std::string text = StoredTextToUtf8(summary);
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    at += DecodeUtf8At(text, at, &code);
    ASSERT_FALSE(code < 0x20 || (code >= 0x7F && code < 0xA0))
        << "control character " << static_cast<std::uint32_t>(code);
  }
}

TEST(Summary, EveryTruncationOfAHeaderGivesAWellFormedLine) {
  const std::string header =
      "From: \"=?utf-8?B?SsO8cmdlbg==?= (x\\\")\" <j@b> (c (nested))\r\n"
      "Subject: =?utf-8?Q?=E2=80=9Cq=E2=80=9D?=\r\n\tfolded \xC3\xBC\r\n\r\n";
  // Both ends count: n = 0 is an empty message and the last round is the whole header. Between
  // them the cuts fall inside encoded words, right after a backslash, within nested comments and
  // between the two bytes of a UTF-8 letter.
  for (std::size_t n = 0; n <= header.size(); ++n) {
    SCOPED_TRACE(n);
    ExpectWellFormed(MessageSummary(header.substr(0, n)));
  }
}

TEST(Summary, RandomHeadersGiveWellFormedLines) {
  // The pieces are mostly delimiters and lone bytes, so the joined headers are full of open
  // quotes, unfinished encoded words and broken UTF-8.
  const std::string pieces[] = {"From:", "Subject:", " ",   "\t",  "\r\n", "\n",    "\"",
                                "\\",    "(",        ")",   "<",   ">",    ",",     "=?",
                                "?=",    "?Q?",      "?B?", "=C3", "_",    "utf-8", "\x01",
                                "\xC3",  "\xFF",     "a@b", "word"};
  // The fixed seed repeats the same headers from run to run, so a failure can be reproduced.
  std::mt19937 random(20240101);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string header;
    for (int k = 0; k < 40; ++k) header += pieces[pick(random)];
    SCOPED_TRACE(header);
    ExpectWellFormed(MessageSummary(header));
  }
}

}  // namespace
}  // namespace zeb::site
