// The line decoders of attachment extraction: one uuencoded line, one line
// of base64. Each line is decoded on its own, as the extraction reads it
// (at most TextReader::kMaxLineRead characters), into the caller's output.
//
// Guarantee: neither decoder writes past the output it is given, whatever
// the line's length character or groups say; an output of kDecodedLineMax
// bytes takes everything one line read can give, so nothing is cut there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/files/files.h"

namespace zeb::terminal {

// Bytes a base64 text of `chars` valid characters gives at the most: 3 per
// group of 4, and 1 or 2 for a last group of 2 or 3.
constexpr std::size_t Base64BytesOf(std::size_t chars) {
  return chars / 4 * 3 + (chars % 4 > 1 ? chars % 4 - 1 : 0);
}

// The largest output one line read can need: a base64 line of
// kMaxLineRead characters, or a uuencoded line's 63 bytes.
inline constexpr std::size_t kUuLineMax = 63;
inline constexpr std::size_t kDecodedLineMax = Base64BytesOf(TextReader::kMaxLineRead);
static_assert(kDecodedLineMax == 383);
static_assert(kDecodedLineMax >= kUuLineMax);

inline constexpr int kBase64Pad = 64;      // '='
inline constexpr int kBase64Invalid = -1;  // anything outside the alphabet

// 'A'..'Z' 0..25, 'a'..'z' 26..51, '0'..'9' 52..61, '+' 62, '/' 63, '='
// kBase64Pad; every other character (blanks, CR, bytes of 128 and above)
// kBase64Invalid.
int Base64Value(char ch);

// One uuencoded line, with or without its line end (LF, CR LF). Its first
// character announces n = (code - 32) AND 63 bytes, and exactly n bytes are
// given (fewer only when `out` is smaller): the characters after it, in
// groups of four, each worth (code - 32) AND 63. A line shorter than it
// announces counts its missing characters as 0, the way a blank or a
// backquote would count (mail systems strip trailing blanks), up to the
// n bytes announced. An empty line gives none.
std::size_t UudecodeLine(std::string_view line, std::span<std::uint8_t> out);

// One line of base64, given without its line end. Invalid characters are
// skipped; the others (pad marks included) make groups of four, each giving
// 3 bytes. A '=' in a group's third or fourth place ends the line after the
// group's first or second byte; a '=' in its first or second place ends
// the line before the group. A last group of 2 or 3 characters still gives
// its 1 or 2 bytes; a single character left over gives none.
std::size_t Base64DecodeLine(std::string_view line, std::span<std::uint8_t> out);

}  // namespace zeb::terminal
