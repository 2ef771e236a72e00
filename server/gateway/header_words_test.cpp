// The caller's texts in the header: plain ASCII as it stands, 8-bit words
// as encoded words, comments that cannot be ended early, file names in
// RFC 2231 form, and long encoded lines folded; UTF-8 texts in words of
// whole characters. Python's email package reads whole postings back in
// message_writer_test.cpp.
#include "server/gateway/header_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/utf8.h"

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

// ---- UTF-8 texts -------------------------------------------------------------

constexpr TextCharset kUtf8 = TextCharset::Utf8;

// The bytes the encoded words of a header value stand for, word by word.
std::vector<std::string> WordBytes(const std::string& value) {
  std::vector<std::string> words;
  for (std::size_t at = value.find("=?"); at != std::string::npos; at = value.find("=?", at)) {
    const std::size_t form = value.find('?', at + 2) + 1;
    const std::size_t end = value.find("?=", form + 2);
    const std::string text = value.substr(form + 2, end - form - 2);
    std::string bytes;
    if (value[form] == 'B') {
      const std::string alphabet =
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::uint32_t bits = 0;
      int count = 0;
      for (const char c : text) {
        if (c == '=') break;
        bits = (bits << 6) | static_cast<std::uint32_t>(alphabet.find(c));
        if ((count += 6) >= 8) bytes += static_cast<char>((bits >> (count -= 8)) & 0xFF);
      }
    } else {
      for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
          bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          bytes += text[i] == '_' ? ' ' : text[i];
        }
      }
    }
    words.push_back(bytes);
    at = end + 2;
  }
  return words;
}

std::string Repeated(std::string_view text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += word;
  return out;
}

// Q unless base64 is five or more characters shorter.
TEST(HeaderWords, Utf8TextsTakeQUnlessBase64IsClearlyShorter) {
  const WordsCase cases[] = {
      {"Ann Lee", "Ann Lee", "Ann Lee"},
      {"Caf\xC3\xA9 Kranzler", "=?utf-8?Q?Caf=C3=A9?= Kranzler", "=?utf-8?Q?Caf=C3=A9?= Kranzler"},
      {"Привет", "=?utf-8?B?0J/RgNC40LLQtdGC?=", "=?utf-8?B?0J/RgNC40LLQtdGC?="},
      {"東京", "=?utf-8?B?5p2x5Lqs?=", "=?utf-8?B?5p2x5Lqs?="},
      {"hi 🙂", "hi =?utf-8?Q?=F0=9F=99=82?=", "hi =?utf-8?Q?=F0=9F=99=82?="},
      {"🎉🎂", "=?utf-8?B?8J+OifCfjoI=?=", "=?utf-8?B?8J+OifCfjoI=?="},
      {"(Работа)", "=?utf-8?B?KNCg0LDQsdC+0YLQsCk=?=", "=?utf-8?B?KNCg0LDQsdC+0YLQsCk=?="},
      {"=?x?Q?y?=", "=?utf-8?B?PT94P1E/eT89?=", "=?utf-8?B?PT94P1E/eT89?="},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(UnstructuredWords(c.text, kUtf8), c.unstructured);
    EXPECT_EQ(CommentWords(c.text, kUtf8), c.comment);
  }
}

// Each word holds whole characters, so it decodes on its own; together
// they give the text back.
TEST(HeaderWords, Utf8WordsNeverSplitACharacter) {
  const std::string texts[] = {
      std::string(200, 'x') + "\xC3\xA9",      // Q, then one character of two bytes
      "x" + Repeated("\xCE\xB1", 60),          // base64, characters of two bytes
      "a" + Repeated("\xF0\x9F\x8E\x89", 30),  // four bytes, one off the groups of three
      "東京からのお知らせ東京からのお知らせ東京からのお知らせ",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::string encoded = UnstructuredWords(text, kUtf8);
    const std::vector<std::string> words = WordBytes(encoded);
    EXPECT_GT(words.size(), 1u) << encoded;
    for (const std::string& word : words) EXPECT_TRUE(IsValidUtf8(word)) << encoded;
    EXPECT_EQ(Joined(words), text);
    for (std::size_t start = 0; start < encoded.size();) {
      const std::size_t end = std::min(encoded.find(' ', start), encoded.size());
      EXPECT_LE(end - start, 62u);
      start = end + 1;
    }
  }
}

// A name too long for one word is split after a blank of its own, so a
// reader that keeps the blank between two words of a phrase splits no word.
TEST(HeaderWords, ALongUtf8DisplayNameIsSplitAtItsBlanks) {
  const std::string name = "Γιώργος Παπαδόπουλος-Ράλλης";  // 52 bytes
  const std::vector<std::string> words = WordBytes(PhraseWords(name, kUtf8));
  EXPECT_EQ(words, (std::vector<std::string>{"Γιώργος ", "Παπαδόπουλος-Ράλλης"}));
  const std::string fitting = "Γιώργος Παπαδόπουλος";  // 40 bytes: one word
  EXPECT_EQ(WordBytes(PhraseWords(fitting, kUtf8)), std::vector<std::string>{fitting});
}

TEST(HeaderWords, Utf8ToAndFileNamesNameTheirSet) {
  EXPECT_EQ(ToValue("\"Иванов, Пётр\" <p@x.ru> (Работа), bob@y.org", kUtf8),
            "=?utf-8?B?0JjQstCw0L3QvtCyLCDQn9GR0YLRgA==?= <p@x.ru> "
            "(=?utf-8?B?0KDQsNCx0L7RgtCw?=), bob@y.org");
  EXPECT_EQ(FileNameParameter("caf\xC3\xA9 menu.txt", kUtf8), "name*=utf-8''caf%C3%A9%20menu.txt");
  EXPECT_EQ(FileNameParameter("notes.txt", kUtf8), "name=\"notes.txt\"");
}

TEST(HeaderWords, ALongUtf8LineIsFoldedBetweenWords) {
  const std::string text = "Ωραία μέρα σήμερα στη Θεσσαλονίκη, πάμε για καφέ;";
  const std::string line = "Subject: " + UnstructuredWords(text, kUtf8) + "\n";
  const std::string folded = FoldedLine(line);
  EXPECT_GT(std::count(folded.begin(), folded.end(), '\n'), 1) << folded;
  std::string unfolded;
  for (std::size_t start = 0; start < folded.size();) {
    const std::size_t end = folded.find('\n', start);
    EXPECT_LE(end - start, 76u) << folded;
    unfolded += folded.substr(start, end - start);
    start = end + 1;
  }
  EXPECT_EQ(unfolded + "\n", line);
}

}  // namespace
}  // namespace zeb::server
