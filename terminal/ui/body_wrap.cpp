// Wrapping the posted body; see body_wrap.h.
//
// The text is read character by character; the column of a character is
// the number of characters before it in its line. An LF starts a new line,
// so does a CR, which becomes a blank. At a blank in column c of a line that
// is not quoted, with d the distance to the next blank, CR, LF or the end of
// the text, the blank becomes an LF when c + d > 72: the next word would take
// the line past 72 characters.
#include "terminal/ui/body_wrap.h"

namespace zeb::terminal {
namespace {

bool EndsWord(char c) {
  return c == ' ' || c == '\r' || c == '\n';
}
bool EndsLine(char c) {
  return c == '\r' || c == '\n';
}

// Quoted text: the line's first or second character is '>'.
bool IsQuoted(std::span<const char> text, std::size_t start) {
  if (start >= text.size() || EndsLine(text[start])) return false;
  return text[start] == '>' || (start + 1 < text.size() && text[start + 1] == '>');
}

// Whether the byte begins a character (a UTF-8 continuation byte does not).
bool Counts(char c, WrapCounting counting) {
  return counting == WrapCounting::Bytes || (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// From the blank at `at` to the next blank, CR, LF or the end of the text,
// in characters.
std::size_t DistanceToNextWordEnd(std::span<const char> text, std::size_t at,
                                  WrapCounting counting) {
  std::size_t distance = 1;
  for (std::size_t next = at + 1; next < text.size() && !EndsWord(text[next]); ++next) {
    if (Counts(text[next], counting)) ++distance;
  }
  return distance;
}

}  // namespace

void WrapBody(std::span<char> text, WrapCounting counting) {
  std::size_t column = 0;
  bool quoted = IsQuoted(text, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    if (c == '\r') {
      c = ' ';
    } else if (c == ' ' && !quoted &&
               column + DistanceToNextWordEnd(text, i, counting) > kWrapColumn) {
      c = '\n';
    } else if (c != '\n') {
      if (Counts(c, counting)) ++column;
      continue;
    }
    column = 0;
    quoted = IsQuoted(text, i + 1);
  }
}

}  // namespace zeb::terminal
