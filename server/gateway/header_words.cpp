// The caller's texts in the message header; see header_words.h.
#include "server/gateway/header_words.h"

#include <algorithm>
#include <vector>

#include "proto/address_list.h"

namespace zeb::server {
namespace {

// RFC 2047 allows 75; shorter, one fits beside the longest field name it
// follows ("Organization: ") in a line of 76.
constexpr std::size_t kMaxEncodedWord = 62;
constexpr std::size_t kMaxEncodedLine = 76;
constexpr std::string_view kWordStart = "=?windows-1252?Q?";
constexpr std::string_view kWordEnd = "?=";
constexpr char kHex[] = "0123456789ABCDEF";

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

// The text as encoded words of at most 75 characters, a blank between two.
std::string EncodedWords(std::string_view text) {
  constexpr std::size_t room = kMaxEncodedWord - kWordStart.size() - kWordEnd.size();
  std::string out;
  std::string word;
  for (const char c : text) {
    const std::string piece = QByte(c);
    if (word.size() + piece.size() > room) {
      out += std::string(kWordStart) + word + std::string(kWordEnd) + " ";
      word.clear();
    }
    word += piece;
  }
  return out + std::string(kWordStart) + word + std::string(kWordEnd);
}

// The text's words, those that need it encoded (neighbours together with
// the blanks between them), the others passed through `plain`.
template <typename Plain>
std::string Words(std::string_view text, Plain plain) {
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
    out += EncodedWords(text.substr(start, end - start));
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

struct Replacement {
  std::size_t start;
  std::size_t length;
  std::string text;
};

}  // namespace

std::string UnstructuredWords(std::string_view text) {
  return Words(text, AsItStands);
}

std::string CommentWords(std::string_view text) {
  return Words(text, CommentPairs);
}

std::string PhraseWords(std::string_view text) {
  return HasEightBit(text) ? EncodedWords(text) : std::string(text);
}

std::string ToValue(std::string_view to) {
  if (!HasEightBit(to)) return std::string(to);
  const proto::AddressList list = proto::ParseAddressList(to);
  std::vector<Replacement> replacements;
  for (const proto::TextSpan& phrase : list.phrases) {
    if (HasEightBit(to.substr(phrase.start, phrase.length))) {
      replacements.push_back({phrase.start, phrase.length, PhraseWords(phrase.text)});
    }
  }
  for (const proto::TextSpan& comment : list.comments) {
    if (HasEightBit(to.substr(comment.start, comment.length))) {
      replacements.push_back({comment.start, comment.length, CommentWords(comment.text)});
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

std::string FileNameParameter(std::string_view name) {
  if (!HasEightBit(name)) return "name=\"" + QuotedPairs(name) + "\"";
  std::string out = std::string("name*=") + kHeaderCharset + "''";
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
  if (line.size() <= kMaxEncodedLine || line.find(kWordStart) == std::string_view::npos) {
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
