// A part's text bytes in the charset it declares, made UTF-8.
//
//   none declared, "us-ascii", "unknown-8bit" and the like
//             UTF-8 when the bytes are valid UTF-8, else Windows-1252 (what
//             a mail program that declares nothing most likely wrote)
//   "utf-8"   as it is; a byte that is not part of a character becomes U+FFFD
//   ISO-8859-1 and Windows-1252
//             read as Windows-1252, as every mail reader does
//   any other iconv converts it (GMime knows the names mail programs write:
//             "ks_c_5601-1987", "x-sjis", ...); a byte it cannot convert
//             becomes U+FFFD
//   a charset iconv does not know
//             its ASCII is kept and every other byte becomes U+FFFD, under
//             a one-line notice that names the charset
//
// The result is valid UTF-8 and never longer than kMaxGrowth times the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeb::mail {

inline constexpr std::size_t kMaxGrowth = 4;

struct CharsetText {
  std::string text;
  std::string notice;  // empty, or a line in brackets that says what was lost
};

CharsetText Utf8FromCharset(std::string_view bytes, std::string_view charset);

// The bytes as UTF-8 with every byte that is not part of a valid character
// replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

}  // namespace zeb::mail
