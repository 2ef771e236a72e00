// NetIdRecord: one record of the NetID register netid.dat (kept by the server
// module, read by the site's delivery to find a NetID's user), a flat file of
// records without header; the record of user id k starts at byte 26 * k.
//
//   offset  width  field        meaning
//   0       1      reserved     written as 0, never interpreted
//   1       4      userId       signed, little-endian; equals the record's position
//   5       21     recordNetId  NUL-terminated NetID, at most 20 characters;
//                               empty: the user holds none, or the id is free
//
// The register reaches at most 2^31 - 1 bytes, what a signed 32-bit file
// offset addresses, so user ids above kMaxRegisterUserId have no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zeb::proto {

inline constexpr std::size_t kNetIdRecordSize = 26;
inline constexpr std::size_t kNetIdField = 21;
inline constexpr std::size_t kMaxNetId = kNetIdField - 1;
inline constexpr std::int32_t kMaxRegisterUserId =
    static_cast<std::int32_t>(INT32_MAX / kNetIdRecordSize) - 1;
static_assert(kMaxRegisterUserId == 82'595'523);

struct NetIdRecord {
  std::uint8_t reserved = 0;
  std::int32_t userId = 0;
  char netId[kNetIdField] = {};
};

NetIdRecord MakeNetIdRecord(std::int32_t userId, std::string_view netId);
void EncodeNetIdRecord(const NetIdRecord& record, std::span<std::uint8_t, kNetIdRecordSize> out);
// Readers stop at the terminator; a field without one gives 20 characters.
NetIdRecord DecodeNetIdRecord(std::span<const std::uint8_t, kNetIdRecordSize> in);

}  // namespace zeb::proto
