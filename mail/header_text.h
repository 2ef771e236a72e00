// Header texts decoded for a person: unfolded, RFC 2047 encoded words in any
// charset decoded, unencoded 8-bit text taken as UTF-8 when it is valid
// UTF-8 and as Windows-1252 otherwise; the result is UTF-8. A character a
// charset cannot give becomes U+FFFD; an encoded word that is not well
// formed stays as it was written.
#pragma once

#include <string>
#include <string_view>

namespace zeb::mail {

// An unstructured value (Subject, Comments) or a display name.
std::string DecodedHeaderText(std::string_view raw);

// A raw value on one line: each run of line breaks and blanks made one blank,
// none left at either end; nothing decoded.
std::string BlanksCollapsed(std::string_view raw);

// The raw value with each encoded word of the B form ("=?utf-8?b?...?=")
// written in the Q form of the same bytes. GMime joins neighbouring encoded
// words of one charset before it decodes them (a character may be split
// between two), and joined base64 loses what follows a word's '=' padding;
// Q text joins safely. Words that are not well formed stay as they are.
std::string WithQWords(std::string_view raw);

}  // namespace zeb::mail
