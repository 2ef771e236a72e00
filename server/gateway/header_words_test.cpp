// The caller's texts in the header: plain ASCII as it stands, 8-bit words
// as encoded words, comments that cannot be ended early, file names in
// RFC 2231 form, and long encoded lines folded. Python's email package reads
// whole postings back in message_writer_test.cpp.
#include "server/gateway/header_words.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::server {
namespace {

struct WordsCase {
  std::string text;
  std::string unstructured;
  std::string comment;
};

TEST(HeaderWords, EightBitWordsAreEncodedAndPlainOnesStand) {
  const WordsCase cases[] = {
      {"Ann Lee", "Ann Lee", "Ann Lee"},
      {"Lee (Sysop", "Lee (Sysop", "Lee \\(Sysop"},
      {"a\\b) (c", "a\\b) (c", "a\\\\b\\) \\(c"},
      {"J\xF6rg", "=?windows-1252?Q?J=F6rg?=", "=?windows-1252?Q?J=F6rg?="},
      {"Ann M\xFCller", "Ann =?windows-1252?Q?M=FCller?=", "Ann =?windows-1252?Q?M=FCller?="},
      // Neighbours make one word, so the blank between them is kept.
      {"J\xF6rg M\xFCller x", "=?windows-1252?Q?J=F6rg_M=FCller?= x",
       "=?windows-1252?Q?J=F6rg_M=FCller?= x"},
      {"(J\xF6rg)", "=?windows-1252?Q?=28J=F6rg=29?=", "=?windows-1252?Q?=28J=F6rg=29?="},
      {"=?utf-8?Q?hi?=", "=?windows-1252?Q?=3D=3Futf-8=3FQ=3Fhi=3F=3D?=",
       "=?windows-1252?Q?=3D=3Futf-8=3FQ=3Fhi=3F=3D?="},
      {"  two  blanks ", "  two  blanks ", "  two  blanks "},
      {"", "", ""},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnstructuredWords(c.text), c.unstructured);
    EXPECT_EQ(CommentWords(c.text), c.comment);
  }
}

TEST(HeaderWords, ALongRunIsSplitIntoShortWords) {
  const std::string encoded = UnstructuredWords(std::string(60, '\xE4'));
  std::size_t words = 0;
  for (std::size_t start = 0; start < encoded.size(); ++words) {
    const std::size_t end = std::min(encoded.find(' ', start), encoded.size());
    EXPECT_LE(end - start, 62u);
    EXPECT_TRUE(encoded.substr(start, end - start).starts_with("=?windows-1252?Q?"));
    start = end + 1;
  }
  EXPECT_EQ(words, 5u);  // 60 bytes of three characters each, 14 to a word
}

TEST(HeaderWords, ToKeepsItsFormButForTheNamesAndCommentsWithEightBitBytes) {
  EXPECT_EQ(ToValue("\"Smith, Bob\" <bob@x.org> (work), carol@y.org"),
            "\"Smith, Bob\" <bob@x.org> (work), carol@y.org");
  EXPECT_EQ(ToValue("\"Smith, Zo\xEB\" <z@x.org> (B\xFCro), J\xF6rg <j@y.de>"),
            "=?windows-1252?Q?Smith=2C_Zo=EB?= <z@x.org> (=?windows-1252?Q?B=FCro?=), "
            "=?windows-1252?Q?J=F6rg?= <j@y.de>");
}

TEST(HeaderWords, FileNamesOfEightBitBytesTakeTheRfc2231Form) {
  EXPECT_EQ(FileNameParameter("notes.txt"), "name=\"notes.txt\"");
  EXPECT_EQ(FileNameParameter("a \"b\".txt"), "name=\"a \\\"b\\\".txt\"");
  EXPECT_EQ(FileNameParameter("caf\xE9 menu.txt"), "name*=windows-1252''caf%E9%20menu.txt");
}

TEST(HeaderWords, OnlyLongLinesWithEncodedWordsAreFolded) {
  const std::string plain = "Subject: " + std::string(100, 'a') + " b\n";
  EXPECT_EQ(FoldedLine(plain), plain);
  const std::string line = "Subject: " + UnstructuredWords(std::string(60, '\xE4') + " x") + "\n";
  const std::string folded = FoldedLine(line);
  std::string unfolded;
  for (std::size_t start = 0; start < folded.size();) {
    const std::size_t end = folded.find('\n', start);
    EXPECT_LE(end - start, 76u) << folded;
    unfolded += folded.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(unfolded + "\n", line) << "folding only breaks lines before blanks";
  EXPECT_TRUE(folded.ends_with("\n"));
}

}  // namespace
}  // namespace zeb::server
