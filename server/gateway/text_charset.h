// The character set of each text that goes into a posted message, so that
// every label and encoded word names the set its bytes are in.
//
// The caller's texts (To, Subject, the body, the signature and the
// attachment's file name) are in the set the posting's PostBegin named
// (proto/post_charset.h): Windows-1252, or UTF-8. A text of a UTF-8
// posting that is not valid UTF-8 reads as Windows-1252, as an old
// terminal's text does, so no label ever names a set the bytes are not in.
//
// The host's texts (the caller's first and last names and handle from the
// Al* calls, BBSName and ZEBTagString from zeb.ini) are read by the
// stored-text rule of platform/text/utf8.h: valid UTF-8 holding a byte of
// 128 or above is UTF-8 — what bbsd stores of `bbsd user add --first ...`
// as the sysop's command line gave it, UTF-8 on today's systems, and what
// an editor writes into zeb.ini today — and anything else is Windows-1252,
// the module's contract with every host and zeb.ini before. The module
// reads them so rather than asking hosts to convert: no stored users.db or
// zeb.ini changes, and a name with no place in Windows-1252 (Greek,
// Cyrillic, CJK) still reaches the Internet as it was typed. A UTF-8 host
// text whose characters all fit Windows-1252 is taken in Windows-1252, so a
// site whose names fit that set sends the bytes it always sent.
//
// Texts of one set join as they are; a Windows-1252 text joined to a UTF-8
// one is converted to UTF-8 first, so that a part or a header value is in
// one set throughout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "proto/post_charset.h"

namespace zeb::server {

enum class TextCharset { Windows1252, Utf8 };

// The set's name as labels and encoded words write it.
const char* CharsetName(TextCharset charset);

struct CharsetText {
  std::string bytes;
  TextCharset charset = TextCharset::Windows1252;
};

CharsetText CallerText(std::string_view bytes, proto::PostCharset posting);
CharsetText HostText(std::string_view bytes);
CharsetText Joined(const CharsetText& first, const CharsetText& second);

// The longest start of a caller's text of at most `maxBytes` bytes; in a
// UTF-8 posting it ends on a character boundary.
std::string_view CutCallerText(std::string_view text, std::size_t maxBytes,
                               proto::PostCharset posting);
// The same for a host text, a UTF-8 one (by the rule above) cut on a
// character boundary.
std::string_view CutHostText(std::string_view text, std::size_t maxBytes);

}  // namespace zeb::server
