// The texts of one posting in the character set they go out in.
//
// The composer holds UTF-8. A posting whose every text — To, Subject, the
// body, the signature and the attachment's file name — fits Windows-1252
// goes out in Windows-1252 with exactly the bytes the terminal always sent
// (PostBegin value 1, proto/post_charset.h); one with a text that does not
// fit goes out entirely in UTF-8 (value 2), and the server labels it so.
//
// Cuts at a byte count (To and Subject at 127 bytes, body pieces at 200,
// signature pieces at 244) never split a UTF-8 character: a UTF-8 piece ends
// at the last character boundary within its limit. A Windows-1252 posting
// keeps the fixed pieces of the protocol (proto/pieces.h) byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/post_charset.h"

namespace zeb::terminal {

inline constexpr std::size_t kHeaderFieldBytes = 127;  // To and Subject
inline constexpr std::size_t kSignaturePiece = 244;

// The charset the texts (UTF-8) go out in.
proto::PostCharset PostingCharset(const std::vector<std::string_view>& texts);

// A UTF-8 text in the posting's charset.
std::string OutgoingText(std::string_view text, proto::PostCharset charset);

// At most `maxBytes` bytes of an outgoing text, no character split.
std::string_view CutOutgoing(std::string_view text, std::size_t maxBytes,
                             proto::PostCharset charset);

// The body (outgoing, its LF appended) in the PostText pieces it goes in.
std::vector<std::string_view> BodyPieces(std::string_view body, proto::PostCharset charset);

// The signature file's text as the terminal reads it for sending (its CR LF
// made LF, platform/text LfLineEnds) split as a text-mode read of at most
// 244 characters does — a
// piece ends after its LF, or after 244 bytes (fewer in UTF-8, at a
// character boundary).
std::vector<std::string_view> SignaturePieces(std::string_view signature,
                                              proto::PostCharset charset);

}  // namespace zeb::terminal
