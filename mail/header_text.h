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

}  // namespace zeb::mail
