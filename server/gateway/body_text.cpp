// The text parts of a posted message; see body_text.h.
#include "server/gateway/body_text.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace zeb::server {
namespace {

constexpr std::size_t kMaxEncodedLine = 76;
constexpr char kHex[] = "0123456789ABCDEF";

// Lengths leave out the LF, so 998 octets plus LF still pass and 999 do not. A last line without
// an LF is measured too, since a failed find is clamped to the text's size.
bool HasLongLine(std::string_view text) {
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (end - start > kMaxLineOctets) return true;
    start = end + 1;
  }
  return false;
}

std::string QuotedPrintableByte(unsigned char u, bool last) {
  if ((u >= 33 && u <= 126 && u != '=') || ((u == ' ' || u == '\t') && !last)) {
    return std::string(1, static_cast<char>(u));
  }
  return {'=', kHex[u >> 4], kHex[u & 0xF]};
}

// How many bytes the character at `at` takes: one in Windows-1252, its
// sequence in UTF-8, so that no soft break falls inside a character.
std::size_t CharacterLength(std::string_view line, std::size_t at, bool utf8) {
  if (!utf8) return 1;
  char32_t code;
  return DecodeUtf8At(line, at, &code);
}

// One line (without its LF) in quoted-printable, soft breaks included.
std::string QuotedPrintableLine(std::string_view line, bool utf8) {
  std::string out;
  std::size_t length = 0;  // of the encoded line being filled
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = CharacterLength(line, i, utf8);
    const bool last = i + n == line.size();
    std::string piece;
    for (std::size_t k = i; k < i + n; ++k) {
      piece += QuotedPrintableByte(static_cast<unsigned char>(line[k]), k + 1 == line.size());
    }
    // Room for the piece and, unless it ends the line, a soft break's "=".
    if (length + piece.size() + (last ? 0 : 1) > kMaxEncodedLine) {
      out += "=\n";
      length = 0;
    }
    out += piece;
    length += piece.size();
    i += n;
  }
  return out;
}

}  // namespace

std::string NormalLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      // The CR of a CR LF is dropped here and its LF copied on the next pass, so "\r\r\n" gives
      // two LFs.
      out += text[i];
    } else if (i + 1 == text.size() || text[i + 1] != '\n') {
      out += '\n';
    }
  }
  return out;
}

TextLabels LabelsOf(std::string_view text, TextCharset charset) {
  const bool eightBit = std::any_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return {.eightBit = eightBit,
          .quotedPrintable = HasLongLine(text),
          .utf8 = eightBit && charset == TextCharset::Utf8};
}

std::string TextPartLabels(const TextLabels& labels) {
  std::string lines = std::string("Content-Type: text/plain; charset=") + labels.charset() + "\n";
  // Tested before eightBit, since quoted-printable also covers 8-bit bytes; the charset line still
  // records them.
  if (labels.quotedPrintable) return lines + "Content-Transfer-Encoding: quoted-printable\n";
  if (labels.eightBit) return lines + "Content-Transfer-Encoding: 8bit\n";
  return lines;
}

std::string EncodedText(std::string_view text, const TextLabels& labels) {
  if (!labels.quotedPrintable) return std::string(text);
  std::string out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    out += QuotedPrintableLine(text.substr(start, end - start), labels.utf8);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace zeb::server
