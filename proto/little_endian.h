// Little-endian numbers in byte records: every record and packet of the
// system stores its 16- and 32-bit fields this way. Callers check that the
// bytes are there before they read.
#pragma once

#include <cstdint>

namespace zeb::proto {

inline std::uint16_t LoadU16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t LoadU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline std::int32_t LoadI32(const std::uint8_t* at) { return static_cast<std::int32_t>(LoadU32(at)); }

inline void StoreU16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void StoreU32(std::uint8_t* at, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) at[b] = static_cast<std::uint8_t>(v >> (8 * b));
}

}  // namespace zeb::proto
