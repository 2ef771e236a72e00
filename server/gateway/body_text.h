// The text parts of a posted message as the Internet reads them: one line
// end, LF, throughout (what the terminal sends ends its lines in CR LF, LF
// or, rarely, a lone CR), and the labels that the bytes need:
//
//   bytes                           charset        transfer encoding
//   ASCII, no line over 998 octets  us-ascii       7bit (no label written)
//   8-bit (the terminal's set)      windows-1252   8bit
//   any line over 998 octets        as above       quoted-printable
//
// A long line is never cut: quoted-printable carries it in lines of at most
// 76 characters joined by soft line breaks ("=" at the end of a line).
#pragma once

#include <string>
#include <string_view>

namespace zeb::server {

inline constexpr std::size_t kMaxLineOctets = 998;

struct TextLabels {
  bool eightBit = false;
  bool quotedPrintable = false;

  const char* charset() const { return eightBit ? "windows-1252" : "us-ascii"; }
  bool plain() const { return !eightBit && !quotedPrintable; }
  bool operator==(const TextLabels&) const = default;
};

// CR LF and a lone CR made LF.
std::string NormalLineEnds(std::string_view text);
// The labels a text (with LF line ends) needs.
TextLabels LabelsOf(std::string_view text);
// "Content-Type: text/plain; charset=...\n", and the transfer encoding's
// line when it is not 7bit.
std::string TextPartLabels(const TextLabels& labels);
// The text as the labels say it goes: as it is, or quoted-printable.
std::string EncodedText(std::string_view text, const TextLabels& labels);

}  // namespace zeb::server
