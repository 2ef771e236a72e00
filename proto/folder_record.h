// FolderRecord: one record of a folder index file. The site's delivery
// appends one per message; the server streams the index to the caller's
// terminal byte for byte without reading it; the terminal keeps, marks and
// lists the records.
//
//   offset  width  field           meaning
//   0       1      reservedHead    not interpreted
//   1       8      baseName        message file base name, NUL-padded; the
//                                  file is this name followed by ".001"
//   9       11     reservedMiddle  not interpreted
//   20      1      status          'N' not yet read, ' ' read, 'D' marked for
//                                  deletion (the terminal's copy only)
//   21      127    summary         one line, at most 126 characters, NUL-terminated
//   148     2      reservedTail    not interpreted
//
// Bytes 20 to 147 (status and summary) are the entry a mail list shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zeb::proto {

inline constexpr std::size_t kFolderRecordSize = 150;
inline constexpr std::size_t kBaseNameOffset = 1;
inline constexpr std::size_t kBaseNameSize = 8;
inline constexpr std::size_t kStatusOffset = 20;
inline constexpr std::size_t kSummaryOffset = 21;
inline constexpr std::size_t kSummarySize = 127;
inline constexpr std::size_t kEntryOffset = kStatusOffset;
inline constexpr std::size_t kEntrySize = 128;
static_assert(kSummaryOffset + kSummarySize + 2 == kFolderRecordSize);

inline constexpr char kStatusNew = 'N';
inline constexpr char kStatusRead = ' ';
inline constexpr char kStatusDeleted = 'D';

using FolderRecordBytes = std::array<std::uint8_t, kFolderRecordSize>;

// A record as the delivery writes it: base name (cut to 8), status, and
// summary (cut to 126 characters); reserved bytes are 0.
FolderRecordBytes MakeFolderRecord(std::string_view baseName, char status,
                                   std::string_view summary);

// The base name up to its NUL, at most 8 characters.
std::string RecordBaseNameOf(std::span<const std::uint8_t, kFolderRecordSize> record);
// The base name followed by ".001".
std::string RecordMessageNameOf(std::span<const std::uint8_t, kFolderRecordSize> record);
char RecordStatusOf(std::span<const std::uint8_t, kFolderRecordSize> record);
// Status and summary up to the first NUL within the entry's 128 bytes.
std::string RecordEntryOf(std::span<const std::uint8_t, kFolderRecordSize> record);

}  // namespace zeb::proto
