// The caller's texts in the message header; see header_words.h.
#include "server/gateway/header_words.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/text/utf8.h"
#include "proto/address_list.h"

namespace zeb::server {
namespace {

// RFC 2047 allows 75; shorter, one fits beside the longest field name it
// follows ("Organization: ") in a line of 76.
constexpr std::size_t kMaxEncodedWord = 62;
// A UTF-8 display name takes words as long as "To: " leaves room for, so
// that a name of up to 45 bytes is one word: Python's email package keeps
// the blank between two encoded words of a phrase, which RFC 2047 drops.
constexpr std::size_t kMaxPhraseWord = 72;
constexpr std::size_t kMaxEncodedLine = 76;
constexpr std::string_view kWordEnd = "?=";
constexpr std::size_t kBase64Gain = 5;
// The starts of the encoded words written here, by which a line is known
// to hold one.
constexpr std::string_view kWordStarts[] = {"=?windows-1252?Q?", "=?utf-8?Q?", "=?utf-8?B?"};
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsEightBit(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

bool HasEightBit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), IsEightBit);
}

// A word that must not stand as it is: it has 8-bit bytes, or a reader
// would take it for an encoded word.
bool NeedsEncoding(std::string_view word) {
  return HasEightBit(word) || word.find("=?") != std::string_view::npos;
}

bool IsQLiteral(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!*+-/").find(c) != std::string_view::npos;
}

std::string QByte(char c) {
  if (IsQLiteral(c)) return std::string(1, c);
  if (c == ' ') return "_";
  const auto u = static_cast<unsigned char>(c);
  return {'=', kHex[u >> 4], kHex[u & 0xF]};
}

std::string QForm(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += QByte(c);
  return out;
}

std::size_t Base64Length(std::size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

std::string Base64Form(std::string_view bytes) {
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[at + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

// How many bytes the character at `at` takes: one in Windows-1252, its
// sequence in UTF-8.
std::size_t CharacterLength(std::string_view text, std::size_t at, TextCharset charset) {
  if (charset == TextCharset::Windows1252) return 1;
  char32_t code;
  return DecodeUtf8At(text, at, &code);
}

struct WordForm {
  std::string start;  // "=?utf-8?B?"
  bool base64 = false;

  std::size_t Length(std::string_view bytes) const {
    return base64 ? Base64Length(bytes.size()) : QForm(bytes).size();
  }
  std::string Word(std::string_view bytes) const {
    return start + (base64 ? Base64Form(bytes) : QForm(bytes)) + std::string(kWordEnd);
  }
};

// Q unless base64 is shorter by kBase64Gain or more, the choice Python's
// email package makes: Q keeps a Latin text legible in the raw header.
WordForm FormFor(std::string_view text, TextCharset charset) {
  const bool base64 =
      charset == TextCharset::Utf8 && Base64Length(text.size()) + kBase64Gain <= QForm(text).size();
  return {"=?" + std::string(CharsetName(charset)) + (base64 ? "?B?" : "?Q?"), base64};
}

// The text as encoded words of at most `longest` characters, a blank
// between two; each word holds whole characters of the text's set. A UTF-8
// text is split after its last blank that fits a word, where there is one,
// so that a reader that keeps the blank between two encoded words of a
// phrase (as Python's email package does) splits no word of the text.
std::string EncodedWords(std::string_view text, TextCharset charset,
                         std::size_t longest = kMaxEncodedWord) {
  const WordForm form = FormFor(text, charset);
  const std::size_t room = longest - form.start.size() - kWordEnd.size();
  std::string out;
  std::size_t start = 0;       // of the bytes the word being filled holds
  std::size_t afterBlank = 0;  // where the word's last blank ends, 0 for none
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t next = at + CharacterLength(text, at, charset);
    // The second round, after a cut at a blank, when the rest and this
    // character still do not fit.
    while (at > start && form.Length(text.substr(start, next - start)) > room) {
      const std::size_t end = charset == TextCharset::Utf8 && afterBlank > start ? afterBlank : at;
      out += form.Word(text.substr(start, end - start)) + " ";
      start = end;
    }
    if (text[at] == ' ') afterBlank = next;
    at = next;
  }
  return out + form.Word(text.substr(start));
}

// The text's words, those that need it encoded (neighbours together with
// the blanks between them), the others passed through `plain`.
template <typename Plain>
std::string Words(std::string_view text, TextCharset charset, Plain plain) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', at);
    out += text.substr(at, std::min(start, text.size()) - at);  // the blanks as they are
    if (start == std::string_view::npos) break;
    std::size_t end = std::min(text.find(' ', start), text.size());
    if (!NeedsEncoding(text.substr(start, end - start))) {
      out += plain(text.substr(start, end - start));
      at = end;
      continue;
    }
    // Take in the following words that need encoding too, with their blanks.
    for (;;) {
      const std::size_t next = text.find_first_not_of(' ', end);
      if (next == std::string_view::npos) break;
      const std::size_t nextEnd = std::min(text.find(' ', next), text.size());
      if (!NeedsEncoding(text.substr(next, nextEnd - next))) break;
      end = nextEnd;
    }
    out += EncodedWords(text.substr(start, end - start), charset);
    at = end;
  }
  return out;
}

std::string AsItStands(std::string_view word) {
  return std::string(word);
}

std::string CommentPairs(std::string_view word) {
  std::string out;
  for (const char c : word) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string QuotedPairs(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

bool IsAttributeChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F &&
         std::string_view("*'%()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool HoldsEncodedWord(std::string_view line) {
  return std::any_of(std::begin(kWordStarts), std::end(kWordStarts),
                     [&](std::string_view start) { return line.find(start) != line.npos; });
}

struct Replacement {
  std::size_t start;
  std::size_t length;
  std::string text;
};

}  // namespace

std::string UnstructuredWords(std::string_view text, TextCharset charset) {
  return Words(text, charset, AsItStands);
}

std::string CommentWords(std::string_view text, TextCharset charset) {
  return Words(text, charset, CommentPairs);
}

std::string PhraseWords(std::string_view text, TextCharset charset) {
  if (!HasEightBit(text)) return std::string(text);
  if (charset == TextCharset::Windows1252) return EncodedWords(text, charset);
  return EncodedWords(text, charset, kMaxPhraseWord);
}

std::string ToValue(std::string_view to, TextCharset charset) {
  if (!HasEightBit(to)) return std::string(to);
  const proto::AddressList list = proto::ParseAddressList(to);
  std::vector<Replacement> replacements;
  for (const proto::TextSpan& phrase : list.phrases) {
    if (HasEightBit(to.substr(phrase.start, phrase.length))) {
      replacements.push_back({phrase.start, phrase.length, PhraseWords(phrase.text, charset)});
    }
  }
  for (const proto::TextSpan& comment : list.comments) {
    if (HasEightBit(to.substr(comment.start, comment.length))) {
      replacements.push_back({comment.start, comment.length, CommentWords(comment.text, charset)});
    }
  }
  std::sort(replacements.begin(), replacements.end(),
            [](const Replacement& a, const Replacement& b) { return a.start < b.start; });
  std::string out;
  std::size_t at = 0;
  for (const Replacement& r : replacements) {
    out += to.substr(at, r.start - at);
    out += r.text;
    at = r.start + r.length;
  }
  return out + std::string(to.substr(at));
}

std::string FileNameParameter(std::string_view name, TextCharset charset) {
  if (!HasEightBit(name)) return "name=\"" + QuotedPairs(name) + "\"";
  std::string out = std::string("name*=") + CharsetName(charset) + "''";
  for (const char c : name) {
    if (IsAttributeChar(c)) {
      out += c;
    } else {
      const auto u = static_cast<unsigned char>(c);
      out += {'%', kHex[u >> 4], kHex[u & 0xF]};
    }
  }
  return out;
}

std::string FoldedLine(std::string_view line) {
  const bool ends = !line.empty() && line.back() == '\n';
  if (ends) line.remove_suffix(1);
  if (line.size() <= kMaxEncodedLine || !HoldsEncodedWord(line)) {
    return std::string(line) + (ends ? "\n" : "");
  }
  // Pieces that start at a blank outside quotes; each goes on the line
  // before it while that stays short enough, else starts the next one.
  // The field's name keeps its first word beside it.
  std::string out;
  std::size_t lineLength = 0;
  bool quoted = false;
  std::size_t start = 0;
  int pieces = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size()) {
      if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
      if (line[i] != ' ' || quoted || i == start) continue;
    }
    const std::string_view piece = line.substr(start, i - start);
    if (++pieces > 2 && lineLength + piece.size() > kMaxEncodedLine) {
      out += '\n';
      lineLength = 0;
    }
    out += piece;
    lineLength += piece.size();
    start = i;
  }
  return out + (ends ? "\n" : "");
}

}  // namespace zeb::server
