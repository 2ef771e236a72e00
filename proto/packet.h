// The Packet: everything that passes between the two modules.
//
//   offset  width  field       meaning
//   0       1      marker      always 1
//   1       2      code        command code (commands.h), little-endian
//   3       2      value       number whose meaning the code fixes
//   5       n      text        8-bit text; raw bytes for FolderData/MailData
//   5+n     1      terminator  0
//
// Lengths handed to the host: 6 + n for a packet with a text or raw data (an
// empty text gives 6); 5 for the server's PostEnd answer and the refusing
// MailEnd of an older server (no text byte at all; fetch_outcome.h); 3 for
// the server's Register answer (marker and code only). A text carries at
// most 244 characters, raw data at most 240 bytes, and no packet is longer
// than 250 bytes.
//
// Decoding never reads past the bytes it is given, whatever the length field
// or the terminator claim: a text ends at its terminator or at the end of the
// bytes, raw data at `value` bytes or at the end of the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "proto/commands.h"

namespace zeb::proto {

inline constexpr std::uint8_t kMarker = 1;
inline constexpr std::size_t kCodeOffset = 1;
inline constexpr std::size_t kValueOffset = 3;
inline constexpr std::size_t kTextOffset = 5;
inline constexpr std::size_t kMaxText = 244;
inline constexpr std::size_t kMaxPiece = 240;
inline constexpr std::size_t kMaxPacket = 250;
static_assert(kTextOffset + kMaxText + 1 == kMaxPacket, "the longest text fills a packet");
static_assert(kMaxPiece <= kMaxText, "a data piece fits where a text does");

// A packet ready to be handed to a host: bytes[0, length).
struct OutPacket {
  std::array<std::uint8_t, kMaxPacket> bytes{};
  std::uint16_t length = 0;

  const std::uint8_t* data() const { return bytes.data(); }
};

// Marker, code, value, text (up to a NUL it holds, cut to kMaxText) and
// terminator; length 6 + n, so the receiver reads the whole text.
OutPacket TextPacket(Command code, std::uint16_t value, std::string_view text);
// The same with an empty text: length 6.
OutPacket EmptyPacket(Command code, std::uint16_t value);
// Raw data (at most kMaxPiece bytes, the rest dropped); value = byte count,
// length 6 + n.
OutPacket DataPacket(Command code, std::span<const std::uint8_t> data);
// Marker, code and value with no text byte: length 5.
OutPacket BarePacket(Command code, std::uint16_t value);
// Marker and code only: length 3.
OutPacket CodePacket(Command code);

// A received packet, as views into the received bytes. Both readings of the
// bytes after the value are given for every packet; the code says which one
// applies (`data` for FolderData and MailData, `text` for the others).
struct PacketView {
  std::uint16_t code = 0;
  std::uint16_t value = 0;
  std::string_view text;               // up to the terminator
  std::span<const std::uint8_t> data;  // raw data: min(value, what is there)
};

// Takes a packet apart. Fewer than 3 bytes give code 0 (no command); fields
// that are missing read as 0 or empty.
PacketView DecodePacket(std::span<const std::uint8_t> bytes);

}  // namespace zeb::proto
