// The body of a posted mail as it goes out: lines the caller ended in the
// body field end in a blank and LF, and lines longer than 72 characters are
// broken at blanks, so that the message reads well in any mail reader.
// Quoted lines (a '>' as first or second character) keep their length, and
// a single word longer than a line is never split.
//
// The text is changed in place: a CR becomes a blank, a blank where a line
// breaks becomes an LF; no character is inserted or removed, so the text
// keeps its length.
//
// Columns count characters: one a byte for the Windows set's 8-bit text,
// and for UTF-8 text one a character however many bytes it takes.
#pragma once

#include <cstddef>
#include <span>

namespace zeb::terminal {

inline constexpr std::size_t kWrapColumn = 72;

enum class WrapCounting : bool { Bytes, Utf8Characters };

void WrapBody(std::span<char> text, WrapCounting counting = WrapCounting::Bytes);

}  // namespace zeb::terminal
