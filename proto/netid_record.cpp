// NetIdRecord encoding; see netid_record.h.
#include "proto/netid_record.h"

#include <algorithm>
#include <cstring>

#include "proto/little_endian.h"

namespace zeb::proto {

namespace {

// The text up to its NUL, at most kMaxNetId characters, into the field.
void PutNetId(char (&field)[kNetIdField], const char* text, std::size_t size) {
  // Without a NUL, find returns the end and length equals size, so the text needs no terminator of
  // its own.
  const std::size_t length = std::find(text, text + size, '\0') - text;
  std::memset(field, 0, kNetIdField);
  // At most 20 of the 21 bytes are filled, so the zeroed last one terminates:
  // "abcdefghij0123456789x" loses its x.
  std::memcpy(field, text, std::min(length, kMaxNetId));
}

}  // namespace

NetIdRecord MakeNetIdRecord(std::int32_t userId, std::string_view netId) {
  NetIdRecord record;
  record.userId = userId;
  PutNetId(record.netId, netId.data(), netId.size());
  return record;
}

void EncodeNetIdRecord(const NetIdRecord& record, std::span<std::uint8_t, kNetIdRecordSize> out) {
  out[0] = record.reserved;
  // The cast keeps the bits: user id -1 is stored as four 0xFF bytes, and LoadI32 gives -1 back.
  StoreU32(out.data() + 1, static_cast<std::uint32_t>(record.userId));
  std::memset(out.data() + 5, 0, kNetIdField);
  // Bytes behind the NUL in record.netId are not copied; they go out as 0.
  std::memcpy(out.data() + 5, record.netId,
              std::find(record.netId, record.netId + kMaxNetId, '\0') - record.netId);
}

NetIdRecord DecodeNetIdRecord(std::span<const std::uint8_t, kNetIdRecordSize> in) {
  NetIdRecord record;
  record.reserved = in[0];
  record.userId = LoadI32(in.data() + 1);
  // The field's last byte is not read; PutNetId sets its own terminator.
  PutNetId(record.netId, reinterpret_cast<const char*>(in.data() + 5), kMaxNetId);
  return record;
}

}  // namespace zeb::proto
