// FolderRecord encoding; see folder_record.h.
#include "proto/folder_record.h"

#include <algorithm>
#include <cstring>

namespace zeb::proto {
namespace {

// Builds a 150-byte folder record from its parts and reads single fields back by fixed offset; the
// text readers go through TextUpToNul, which stops at the first NUL or, where there is none, at
// the field's width.
std::string TextUpToNul(const std::uint8_t* bytes, std::size_t size) {
  const auto* end = std::find(bytes, bytes + size, 0);
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes)};
}

}  // namespace

FolderRecordBytes MakeFolderRecord(std::string_view baseName, char status,
                                   std::string_view summary) {
  // Zeroes the whole record, which supplies the reserved bytes and the NULs behind short texts.
  FolderRecordBytes record{};
  // A name of 8 fills the field and leaves no NUL; the reader's width limit ends it.
  const std::size_t nameLength = std::min(baseName.size(), kBaseNameSize);
  std::memcpy(record.data() + kBaseNameOffset, baseName.data(), nameLength);
  record[kStatusOffset] = static_cast<std::uint8_t>(status);
  // Keeps the last summary byte 0: 200 characters are cut to 126.
  const std::size_t summaryLength = std::min(summary.size(), kSummarySize - 1);
  std::memcpy(record.data() + kSummaryOffset, summary.data(), summaryLength);
  return record;
}

std::string RecordBaseNameOf(std::span<const std::uint8_t, kFolderRecordSize> record) {
  return TextUpToNul(record.data() + kBaseNameOffset, kBaseNameSize);
}

std::string RecordMessageNameOf(std::span<const std::uint8_t, kFolderRecordSize> record) {
  return RecordBaseNameOf(record) + ".001";
}

char RecordStatusOf(std::span<const std::uint8_t, kFolderRecordSize> record) {
  return static_cast<char>(record[kStatusOffset]);
}

// Starts at the status, so 'N' with summary "Hi" reads "NHi".
std::string RecordEntryOf(std::span<const std::uint8_t, kFolderRecordSize> record) {
  return TextUpToNul(record.data() + kEntryOffset, kEntrySize);
}

}  // namespace zeb::proto
