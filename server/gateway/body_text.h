// The text parts of a posted message as the Internet reads them: one line
// end, LF, throughout (what the terminal sends ends its lines in CR LF, LF
// or, rarely, a lone CR), and the labels that the bytes need:
//
//   bytes                           charset        transfer encoding
//   ASCII, no line over 998 octets  us-ascii       7bit (no label written)
//   8-bit Windows-1252              windows-1252   8bit
//   8-bit UTF-8                     utf-8          8bit
//   any line over 998 octets        as above       quoted-printable
//
// The text's set is the one text_charset.h gives it.
//
// A long line is never cut: quoted-printable carries it in lines of at most
// 76 characters joined by soft line breaks ("=" at the end of a line), none
// of which falls inside a UTF-8 character.
#pragma once

#include <string>
#include <string_view>

#include "server/gateway/text_charset.h"

namespace zeb::server {

inline constexpr std::size_t kMaxLineOctets = 998;

struct TextLabels {
  bool eightBit = false;
  bool quotedPrintable = false;
  bool utf8 = false;  // the 8-bit bytes are UTF-8 (only with eightBit)

  const char* charset() const {
    if (!eightBit) return "us-ascii";
    return CharsetName(utf8 ? TextCharset::Utf8 : TextCharset::Windows1252);
  }
  bool plain() const { return !eightBit && !quotedPrintable; }
  bool operator==(const TextLabels&) const = default;
};

// CR LF and a lone CR made LF.
std::string NormalLineEnds(std::string_view text);
// The labels a text (with LF line ends) in the given set needs.
TextLabels LabelsOf(std::string_view text, TextCharset charset = TextCharset::Windows1252);
// "Content-Type: text/plain; charset=...\n", and the transfer encoding's
// line when it is not 7bit.
std::string TextPartLabels(const TextLabels& labels);
// The text as the labels say it goes: as it is, or quoted-printable.
std::string EncodedText(std::string_view text, const TextLabels& labels);

}  // namespace zeb::server
