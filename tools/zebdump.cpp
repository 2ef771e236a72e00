// zebdump: a readable dump of the site's record files, for people and tests.
//
//   zebdump folder FILE   a folder index (zeb%05ld.fld): one line per
//                         FolderRecord: number (from 1), base name, status
//                         in brackets ([N] new, [ ] read, [D] deleted) and
//                         summary
//   zebdump netid FILE    the NetID register (netid.dat): one line per
//                         NetIdRecord: user id and NetID ("-" for none),
//                         noting a record whose user id is not its position
//
//   zebdump --help | --version
//
// The first line names the file and counts its whole records; a size that
// is not a whole number of records gets a note line at the end. Summaries
// and NetIDs are printed in UTF-8, read by the stored-text rule
// (platform/text/utf8.h: UTF-8 when the bytes are UTF-8, else
// Windows-1252), so a sysop sees them in any script; a control character
// (C0, DEL, C1) or backslash is shown as \xNN, and a base name or status
// byte that is not printable ASCII likewise, so every record is one line.
// Exit status: 0 dumped (or the help, the version), 1 the file cannot be
// read, 2 usage.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "proto/folder_record.h"
#include "proto/netid_record.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kUsage[] = "usage: zebdump folder FILE | zebdump netid FILE\n";
constexpr char kHelp[] =
    "Prints a readable dump of a ZEB Mail record file, one line a record:\n"
    "  folder FILE   a caller's folder index (zeb00042.fld): number, base name,\n"
    "                status ([N] new, [ ] read, [D] deleted) and summary\n"
    "  netid FILE    the NetID register (netid.dat): user id and NetID\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "Exit status: 0 dumped, 1 the file cannot be read, 2 usage error.\n";

std::string Escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out;
}

// A stored text in UTF-8, its controls and backslashes escaped.
std::string Readable(std::string_view stored) {
  const std::string text = zeb::StoredTextToUtf8(stored);
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = zeb::DecodeUtf8At(text, at, &code);
    if (code < 0x20 || (code >= 0x7F && code < 0xA0) || code == '\\') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
      out += escape;
    } else {
      out += text.substr(at, length);
    }
    at += length;
  }
  return out;
}

std::string_view TextAt(const Bytes& bytes, std::size_t offset, std::size_t size) {
  return zeb::FieldText(reinterpret_cast<const char*>(bytes.data() + offset), size);
}

void PrintHeading(const char* path, std::size_t records, const char* kind) {
  std::printf("%s: %zu %s record%s\n", path, records, kind, records == 1 ? "" : "s");
}

void PrintTornNote(std::size_t extra) {
  if (extra != 0) {
    std::printf("note: %zu byte%s after the last whole record\n", extra, extra == 1 ? "" : "s");
  }
}

void DumpFolder(const char* path, const Bytes& bytes) {
  const std::size_t count = bytes.size() / zeb::proto::kFolderRecordSize;
  PrintHeading(path, count, "folder");
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = k * zeb::proto::kFolderRecordSize;
    const std::span<const std::uint8_t, zeb::proto::kFolderRecordSize> record(
        bytes.data() + at, zeb::proto::kFolderRecordSize);
    const char status = zeb::proto::RecordStatusOf(record);
    std::printf(
        "%4zu  %-8s  [%s]  %s\n", k + 1, Escaped(zeb::proto::RecordBaseNameOf(record)).c_str(),
        Escaped(std::string_view(&status, 1)).c_str(),
        Readable(TextAt(bytes, at + zeb::proto::kSummaryOffset, zeb::proto::kSummarySize)).c_str());
  }
  PrintTornNote(bytes.size() % zeb::proto::kFolderRecordSize);
}

void DumpNetIds(const char* path, const Bytes& bytes) {
  const std::size_t count = bytes.size() / zeb::proto::kNetIdRecordSize;
  PrintHeading(path, count, "NetID");
  for (std::size_t k = 0; k < count; ++k) {
    const std::span<const std::uint8_t, zeb::proto::kNetIdRecordSize> bytesOfRecord(
        bytes.data() + k * zeb::proto::kNetIdRecordSize, zeb::proto::kNetIdRecordSize);
    const zeb::proto::NetIdRecord record = zeb::proto::DecodeNetIdRecord(bytesOfRecord);
    const std::string_view netId = zeb::FieldText(record.netId);
    std::printf("%8ld  %s", static_cast<long>(record.userId),
                netId.empty() ? "-" : Readable(netId).c_str());
    if (record.userId < 0 || static_cast<std::size_t>(record.userId) != k) {
      std::printf("  (at position %zu)", k);
    }
    std::printf("\n");
  }
  PrintTornNote(bytes.size() % zeb::proto::kNetIdRecordSize);
}

// The whole file; false with errno set when it cannot be read.
bool ReadAll(const char* path, Bytes* bytes) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::uint8_t chunk[64 * 1024];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  const bool failed = std::ferror(file) != 0;
  const int cause = errno;
  std::fclose(file);
  errno = cause;
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zebdump (ZEB Mail) %s\n", ZEB_VERSION);
    return 0;
  }
  if (argc != 3 || (std::strcmp(argv[1], "folder") != 0 && std::strcmp(argv[1], "netid") != 0)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Bytes bytes;
  if (!ReadAll(argv[2], &bytes)) {
    std::fprintf(stderr, "zebdump: cannot read %s: %s\n", argv[2], std::strerror(errno));
    return 1;
  }
  if (std::strcmp(argv[1], "folder") == 0) {
    DumpFolder(argv[2], bytes);
  } else {
    DumpNetIds(argv[2], bytes);
  }
  return 0;
}
