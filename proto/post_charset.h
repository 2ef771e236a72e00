// The value of PostBegin (code 28): the character set of every text of the
// posting that follows — the signature sent just before it, To, Subject, the
// body pieces and the attachment's file name.
//
//   value  texts in
//   1      Windows-1252, as every terminal sends them that knows no other
//   2      UTF-8: a text that needs more than the Windows set
//
// A terminal sends 1 whenever all of the posting's texts fit Windows-1252,
// with exactly the bytes it always sent, and 2 only when one does not. Any
// value other than 2 reads as 1, so an old terminal's text stays
// windows-1252.
#pragma once

#include <cstdint>

namespace zeb::proto {

enum class PostCharset : std::uint16_t { Windows1252 = 1, Utf8 = 2 };

inline PostCharset PostCharsetOf(std::uint16_t postBeginValue) {
  return postBeginValue == static_cast<std::uint16_t>(PostCharset::Utf8) ? PostCharset::Utf8
                                                                          : PostCharset::Windows1252;
}

}  // namespace zeb::proto
