// Header texts made readable for the system's 8-bit texts, which are in
// the Windows character set (Windows-1252, ASCII and Latin-1 in 0x20-0x7E
// and 0xA0-0xFF, typographic marks in 0x80-0x9F).
//
// - Encoded words (RFC 2047, "=?charset?B|Q?text?=") are decoded; blanks
//   between two adjacent encoded words are dropped, as that RFC says.
//   Charsets UTF-8, US-ASCII, ISO-8859-1 and Windows-1252 are converted; the
//   text of any other charset keeps its ASCII, every other byte becomes '?'.
//   A word that is not well formed stays as it was written.
// - Unencoded 8-bit text is taken as UTF-8 when it is valid UTF-8 (as
//   modern mailers send it), else as Windows-1252 already.
// - A character the Windows set has no place for becomes '?'.
//
// Control characters are passed through; the summary removes them.
#pragma once

#include <string>
#include <string_view>

namespace zeb::site {

std::string DecodeHeaderText(std::string_view raw);

}  // namespace zeb::site
