// Header text decoding; see header_text.h.
#include "site/delivery/header_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text/text.h"
#include "platform/text/windows1252.h"

namespace zeb::site {
namespace {

// Turns a raw header value into Windows-1252 text. DecodeHeaderText walks the value once and
// splits it into encoded words, blanks and plain runs. An encoded word is undone in two stages,
// first its B or Q transfer encoding into bytes, then its charset into Windows-1252; a plain run
// has no declared charset, so its bytes decide whether it is read as UTF-8. Malformed input never
// fails the call: it is kept as written, skipped or replaced by '?'.
constexpr char kUnmapped = '?';

enum class Charset { Utf8, Windows, Other };

// The byte of a character, '?' for one the set has no place for; a C1
// control is no character of a header either.
char WindowsByte(char32_t code) {
  const std::optional<unsigned char> byte = Windows1252Byte(code);
  return byte && !(code >= 0x80 && code < 0xA0) ? static_cast<char>(*byte) : kUnmapped;
}

// The length of the UTF-8 sequence a lead byte starts; 0 for a byte that
// starts none (a continuation byte, an overlong or out-of-range lead).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}

struct Utf8Char {
  std::size_t length = 0;
  char32_t code = 0;
};

// The character whose UTF-8 sequence starts at text[i], or nothing when no
// well-formed sequence starts there.
std::optional<Utf8Char> Utf8At(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  const std::size_t length = SequenceLength(lead);
  if (length == 0 || i + length > text.size()) return std::nullopt;
  // The shift leaves just the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For C3 A9, the lead gives 3 and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  // Indexed by sequence length, so the first entry is only a filler. It catches overlong forms the
  // lead byte can't reveal: E0 80 80 decodes to 0, below 0x800, and is refused. Surrogates are
  // refused as well.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  return Utf8Char{length, code};
}

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto sequence = Utf8At(text, i);
    if (!sequence) return false;
    i += sequence->length;
  }
  return true;
}

std::string Utf8ToWindows(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto sequence = Utf8At(text, i);
    out += sequence ? WindowsByte(sequence->code) : kUnmapped;
    i += sequence ? sequence->length : 1;
  }
  return out;
}

std::string OtherToWindows(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Bytes of an unknown charset can't be mapped, so only its ASCII half is kept.
    if (static_cast<unsigned char>(c) >= 0x80) c = kUnmapped;
  }
  return out;
}

Charset CharsetOf(std::string_view name) {
  // "utf-8*en" is compared as "utf-8"; without a '*' the whole name stays.
  name = name.substr(0, name.find('*'));  // RFC 2231 language suffix
  if (EqualsNoCase(name, "utf-8") || EqualsNoCase(name, "utf8")) return Charset::Utf8;
  for (const char* windows :
       {"us-ascii", "ascii", "iso-8859-1", "iso8859-1", "latin1", "windows-1252", "cp1252"}) {
    // These sets share one case because their printable characters have the same byte values in
    // Windows-1252, so ToWindows can copy the bytes unchanged.
    if (EqualsNoCase(name, windows)) return Charset::Windows;
  }
  return Charset::Other;
}

std::string ToWindows(std::string_view bytes, Charset charset) {
  switch (charset) {
    case Charset::Utf8:
      return Utf8ToWindows(bytes);
    case Charset::Windows:
      return std::string(bytes);
    case Charset::Other:
      return OtherToWindows(bytes);
  }
  return std::string(bytes);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string DecodeQ(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. "=E9" gives 14 * 16 + 9 = 233, while a cut-off "=E" or
    // a non-hex "=G1" keeps its '=' as an ordinary character.
    const int high = text[i] == '=' && i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
    if (low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i] == '_' ? ' ' : text[i];
    }
  }
  return out;
}

std::string DecodeB(std::string_view text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = Base64Value(c);
    if (value < 0) continue;  // padding and stray characters
    // Old bits may shift out at the top without harm, as only the lowest `count` bits are still
    // owed. "QUI=" carries 16, 20 and 8: after 12 bits 'A' comes out, after 10 more-or-left bits
    // 'B', and the last 2 are dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

// The views point into the raw header text, so a word must not outlive it.
struct EncodedWord {
  std::string_view charset;
  char encoding = 0;
  std::string_view text;
  std::size_t length = 0;  // of the whole word as written
};

bool IsWordPart(std::string_view part) {
  return part.find_first_of(" \t?") == std::string_view::npos;
}

// The encoded word that starts at raw[i], if one does.
std::optional<EncodedWord> EncodedWordAt(std::string_view raw, std::size_t i) {
  if (raw.substr(i, 2) != "=?") return std::nullopt;
  const std::size_t charsetEnd = raw.find('?', i + 2);
  // Makes sure the encoding letter and the '?' after it can be read.
  if (charsetEnd == std::string_view::npos || charsetEnd + 2 >= raw.size()) return std::nullopt;
  if (raw[charsetEnd + 2] != '?') return std::nullopt;
  // The search starts past the '?' that follows the encoding letter. In "=?utf-8?Q?=41?=" that '?'
  // and the '=' of "=41" would otherwise pass for the end of the word.
  const std::size_t textEnd = raw.find("?=", charsetEnd + 3);
  if (textEnd == std::string_view::npos) return std::nullopt;
  EncodedWord word;
  word.charset = raw.substr(i + 2, charsetEnd - i - 2);
  word.encoding = static_cast<char>(raw[charsetEnd + 1] & ~0x20);  // upper case
  word.text = raw.substr(charsetEnd + 3, textEnd - charsetEnd - 3);
  word.length = textEnd + 2 - i;
  const bool wellFormed = !word.charset.empty() && IsWordPart(word.charset) &&
                          IsWordPart(word.text) && (word.encoding == 'B' || word.encoding == 'Q');
  return wellFormed ? std::optional<EncodedWord>(word) : std::nullopt;
}

std::string DecodeWord(const EncodedWord& word) {
  const std::string bytes = word.encoding == 'B' ? DecodeB(word.text) : DecodeQ(word.text);
  return ToWindows(bytes, CharsetOf(word.charset));
}

// Bytes that are not well-formed UTF-8 are taken to be Windows-1252 already and are kept.
std::string RawToWindows(std::string_view text) {
  return IsUtf8(text) ? Utf8ToWindows(text) : std::string(text);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string DecodeHeaderText(std::string_view raw) {
  std::string out;
  std::string blanks;  // held back: dropped between two encoded words
  bool afterWord = false;
  std::size_t i = 0;
  while (i < raw.size()) {
    if (const auto word = EncodedWordAt(raw, i)) {
      // Blanks after plain text count, but those between two encoded words only separate them:
      // words for "a" and "b" with a blank between give "ab".
      if (!afterWord) out += blanks;
      blanks.clear();
      out += DecodeWord(*word);
      afterWord = true;
      i += word->length;
    } else if (IsBlank(raw[i])) {
      blanks += raw[i++];
    } else {
      std::size_t end = raw.find_first_of(" \t", i);
      // Searching from i + 1 guarantees progress when raw[i] itself begins a "=?" that is no valid
      // word. The run still stops at a later "=?", so a word glued to plain text is found.
      const std::size_t nextWord = raw.find("=?", i + 1);
      end = std::min(end == std::string_view::npos ? raw.size() : end,
                     nextWord == std::string_view::npos ? raw.size() : nextWord);
      out += blanks + RawToWindows(raw.substr(i, end - i));
      blanks.clear();
      afterWord = false;
      i = end;
    }
  }
  // Trailing blanks have no word after them and are kept.
  return out + blanks;
}

}  // namespace zeb::site
