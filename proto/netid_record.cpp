// NetIdRecord encoding; see netid_record.h.
#include "proto/netid_record.h"

#include <cstring>

#include "platform/text/text.h"

namespace zeb::proto {

NetIdRecord MakeNetIdRecord(std::int32_t userId, std::string_view netId) {
  NetIdRecord record;
  record.userId = userId;
  CopyText(record.netId, netId);
  return record;
}

void EncodeNetIdRecord(const NetIdRecord& record, std::span<std::uint8_t, kNetIdRecordSize> out) {
  out[0] = record.reserved;
  const auto id = static_cast<std::uint32_t>(record.userId);
  for (int b = 0; b < 4; ++b) out[1 + b] = static_cast<std::uint8_t>(id >> (8 * b));
  std::memset(out.data() + 5, 0, kNetIdField);
  std::memcpy(out.data() + 5, record.netId, BoundedLength(record.netId, kNetIdField));
}

NetIdRecord DecodeNetIdRecord(std::span<const std::uint8_t, kNetIdRecordSize> in) {
  NetIdRecord record;
  record.reserved = in[0];
  std::uint32_t id = 0;
  for (int b = 0; b < 4; ++b) id |= static_cast<std::uint32_t>(in[1 + b]) << (8 * b);
  record.userId = static_cast<std::int32_t>(id);
  const auto* text = reinterpret_cast<const char*>(in.data() + 5);
  CopyText(record.netId, FieldText(text, kMaxNetId));
  return record;
}

}  // namespace zeb::proto
