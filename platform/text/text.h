// Bounded text handling for the fixed char arrays that every record and
// session block of the system keeps its texts in.
//
// Guarantees: no function here writes past the size it is given, and every
// destination of size > 0 ends up NUL-terminated. Texts are 8-bit, compared
// without regard to case in the ASCII range only (the way the system compares
// keys, flags and NetIDs).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace zeb {

// Length of the NUL-terminated text in a field of `size` bytes, never reading
// past the field: a field without a terminator counts as full.
std::size_t BoundedLength(const char* field, std::size_t size);

// Text of a fixed field up to its terminator (or its end).
inline std::string_view FieldText(const char* field, std::size_t size) {
  return {field, BoundedLength(field, size)};
}
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Copies `text` into `dst`, cut to size - 1 characters, terminated.
// Returns true when the whole text fitted (never with size 0, which copies
// nothing).
bool CopyText(char* dst, std::size_t size, std::string_view text);
template <std::size_t N>
bool CopyText(char (&dst)[N], std::string_view text) {
  return CopyText(dst, N, text);
}

// Appends `text` to the text already in `dst`. When the result would not fit,
// nothing is appended and false is returned, so a caller never works on a
// silently cut text. A destination without a terminator counts as full: it is
// terminated at its last byte and false is returned.
bool AppendText(char* dst, std::size_t size, std::string_view text);
template <std::size_t N>
bool AppendText(char (&dst)[N], std::string_view text) {
  return AppendText(dst, N, text);
}

// printf into a bounded buffer; the result is cut and terminated. Returns true
// when the whole formatted text fitted.
bool FormatText(char* dst, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool FormatTextV(char* dst, std::size_t size, const char* format, va_list args);

// printf into a string of whatever length the result has.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ASCII case-insensitive equality.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Line ends: CR LF made LF (a CR alone stays), and LF made CR LF (the edit
// fields' form).
std::string LfLineEnds(std::string_view text);
std::string CrLfLineEnds(std::string_view text);

}  // namespace zeb
