// Header texts decoded; see header_text.h.
#include "mail/header_text.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "mail/gmime_library.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Folding undone: each line break and the blanks after it become one blank.
std::string Unfolded(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    while (i + 1 < raw.size() && (raw[i + 1] == '\r' || raw[i + 1] == '\n')) ++i;
    if (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) {
      while (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) ++i;
    }
    // A break gives a blank even when none follows it or the text ends there: "a\nb" becomes "a
    // b". Blanks before the break are kept as well.
    out += ' ';
  }
  return out;
}

// The value 0 to 63 of a base64 digit, or -1 for any other character, '=' included, which
// Base64Bytes has to test for first.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The bytes of a base64 text; nothing when it holds anything else.
std::optional<std::string> Base64Bytes(std::string_view text) {
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const int value = Base64Value(c);
    if (value < 0) return std::nullopt;
    // Six bits come in per character, and a byte goes out once eight are waiting. "YQ==" gives 24
    // and 16, so `bits` is 1552 with 12 waiting; shifted right by 4 that is 97, 'a', and the 4
    // bits left over are dropped.
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

std::string QText(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // A blank becomes "=20" and '_' becomes "=5F", since a bare '_' means a blank in Q text. The
    // second test keeps out high bytes that a locale may count as letters.
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      out += c;
    } else {
      out += '=';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

}  // namespace

std::string BlanksCollapsed(std::string_view raw) {
  std::string out;
  bool blank = false;
  for (const char c : raw) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') {
      // The blank is only remembered here and written before the next other character, so none is
      // left at the start or the end.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string WithQWords(std::string_view raw) {
  std::string out;
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t start = raw.find("=?", at);
    if (start == std::string_view::npos) break;
    const std::size_t q1 = raw.find('?', start + 2);
    // Searching from past the encoding letter and its '?' keeps the length end - q1 - 3 below from
    // falling under zero.
    const std::size_t end = q1 == std::string_view::npos ? q1 : raw.find("?=", q1 + 3);
    const bool isB = end != std::string_view::npos && q1 + 2 < raw.size() &&
                     (raw[q1 + 1] == 'b' || raw[q1 + 1] == 'B') && raw[q1 + 2] == '?';
    const std::optional<std::string> bytes =
        isB ? Base64Bytes(raw.substr(q1 + 3, end - q1 - 3)) : std::nullopt;
    if (!bytes) {
      // Only the "=?" is passed over, so a word that starts further on is still found.
      out.append(raw.substr(at, start + 2 - at));
      at = start + 2;
      continue;
    }
    // Text before the word and its charset are copied as they are: "=?utf-8?b?YQ==?=" becomes
    // "=?utf-8?Q?a?=".
    out.append(raw.substr(at, q1 + 1 - at));
    out += "Q?" + QText(*bytes) + "?=";
    at = end + 2;
  }
  out.append(raw.substr(std::min(at, raw.size())));
  return out;
}

std::string DecodedHeaderText(std::string_view raw) {
  const std::string unfolded = WithQWords(Unfolded(raw));
  GText decoded(g_mime_utils_header_decode_text(ReadingOptions(), unfolded.c_str()));
  if (decoded == nullptr) return StoredTextToUtf8(unfolded);
  std::string text(decoded.get());
  // GMime gives UTF-8; what it could not convert is made valid here.
  return IsValidUtf8(text) ? text : Utf8FromWindows1252(text);
}

}  // namespace zeb::mail
