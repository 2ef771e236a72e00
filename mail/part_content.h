// The content of a leaf part: its bytes with the transfer encoding undone
// (GMime's decoders: base64, quoted-printable, x-uuencode, 7bit, 8bit,
// binary), to memory, to a file descriptor or only counted, and its bytes
// as they stand when the encoding it names is one GMime does not know.
//
// A decoder never gives more bytes than the part holds encoded, so what
// comes out is bounded by the message's size.
#pragma once

#include <gmime/gmime.h>

#include <cstdint>
#include <optional>
#include <string>

namespace zeb::mail {

std::string DecodedContent(GMimePart* part);
std::uint64_t DecodedSize(GMimePart* part);
// False when a write fails.
bool WriteDecodedContent(GMimePart* part, int fd);

// The encoded bytes, as they stand in the message.
std::string RawContent(GMimePart* part);

// The Content-Transfer-Encoding the part names when it is not one GMime
// can undo (its value, unfolded and trimmed); nothing for a known one.
std::optional<std::string> UnknownTransferEncoding(GMimePart* part);

}  // namespace zeb::mail
