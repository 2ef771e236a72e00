// The text parts of a posted message; see body_text.h.
#include "server/gateway/body_text.h"

#include <algorithm>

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

// One line (without its LF) in quoted-printable, soft breaks included.
std::string QuotedPrintableLine(std::string_view line) {
  std::string out;
  std::size_t length = 0;  // of the encoded line being filled
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto u = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    std::string piece;
    // A blank or tab at the end of a line is escaped because mail transport may strip trailing
    // white space; "=" is escaped because it introduces escapes and soft breaks.
    if ((u >= 33 && u <= 126 && u != '=') || ((u == ' ' || u == '\t') && !last)) {
      piece = std::string(1, line[i]);
    } else {
      piece = {'=', kHex[u >> 4], kHex[u & 0xF]};
    }
    // Room for the piece and, unless it ends the line, a soft break's "=".
    if (length + piece.size() + (last ? 0 : 1) > kMaxEncodedLine) {
      out += "=\n";
      length = 0;
    }
    out += piece;
    length += piece.size();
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

TextLabels LabelsOf(std::string_view text) {
  return {.eightBit = std::any_of(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; }),
          .quotedPrintable = HasLongLine(text)};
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
    out += QuotedPrintableLine(text.substr(start, end - start));
    // A text without a final LF gets none added.
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace zeb::server
