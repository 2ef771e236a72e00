// Encoding and decoding of the Packet record (layout in packet.h).
//
// Encoders never produce more than kMaxPacket bytes: texts are cut to kMaxText
// characters and raw data to kMaxPiece bytes, and both end with their
// terminator; the bare and code-only answers have no text byte at all. The
// decoder reads only inside the span it is handed; a field the bytes do not
// reach reads as 0 or empty.
#include "proto/packet.h"

#include <algorithm>
#include <cstring>

#include "proto/little_endian.h"

namespace zeb::proto {
namespace {

// Marker, code and value; the bytes after them stay zero.
OutPacket Header(Command code, std::uint16_t value) {
  OutPacket p;
  p.bytes[0] = kMarker;
  StoreU16(&p.bytes[kCodeOffset], Code(code));
  StoreU16(&p.bytes[kValueOffset], value);
  return p;
}

// Copies the payload after the header and terminates it; length 6 + n.
OutPacket WithPayload(Command code, std::uint16_t value, const void* payload, std::size_t n) {
  OutPacket p = Header(code, value);
  if (n > 0) std::memcpy(&p.bytes[kTextOffset], payload, n);
  p.bytes[kTextOffset + n] = 0;
  p.length = static_cast<std::uint16_t>(kTextOffset + n + 1);
  return p;
}

}  // namespace

OutPacket TextPacket(Command code, std::uint16_t value, std::string_view text) {
  text = text.substr(0, text.find('\0'));  // a text ends at its terminator
  const std::size_t n = std::min(text.size(), kMaxText);
  return WithPayload(code, value, text.data(), n);
}

OutPacket EmptyPacket(Command code, std::uint16_t value) {
  return WithPayload(code, value, nullptr, 0);
}

OutPacket DataPacket(Command code, std::span<const std::uint8_t> data) {
  const std::size_t n = std::min(data.size(), kMaxPiece);
  return WithPayload(code, static_cast<std::uint16_t>(n), data.data(), n);
}

OutPacket BarePacket(Command code, std::uint16_t value) {
  OutPacket p = Header(code, value);
  p.length = static_cast<std::uint16_t>(kTextOffset);
  return p;
}

OutPacket CodePacket(Command code) {
  OutPacket p = Header(code, 0);
  p.length = static_cast<std::uint16_t>(kValueOffset);
  return p;
}

PacketView DecodePacket(std::span<const std::uint8_t> bytes) {
  PacketView v;
  if (bytes.size() < kValueOffset) return v;
  v.code = LoadU16(&bytes[kCodeOffset]);
  if (bytes.size() < kTextOffset) return v;
  v.value = LoadU16(&bytes[kValueOffset]);

  const std::span<const std::uint8_t> rest = bytes.subspan(kTextOffset);
  const auto end = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  v.text = std::string_view(reinterpret_cast<const char*>(rest.data()),
                            static_cast<std::size_t>(end - rest.begin()));
  v.data = rest.first(std::min<std::size_t>(v.value, rest.size()));
  return v;
}

}  // namespace zeb::proto
