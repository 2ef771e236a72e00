// The local mail store; see local_store.h.
#include "terminal/session/local_store.h"

#include <algorithm>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "proto/folder_record.h"
#include "terminal/session/progress.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

using proto::kFolderRecordSize;


std::int64_t RecordOffset(std::uint32_t record, std::size_t field) {
  return static_cast<std::int64_t>(record) * kFolderRecordSize + static_cast<std::int64_t>(field);
}

bool ReadAt(FileHandle file, std::int64_t offset, void* buffer, std::uint32_t n) {
  return SeekFile(file, offset, SeekFrom::Start) >= 0 &&
         ReadFile(file, buffer, n) == static_cast<std::int32_t>(n);
}

// A record's base name, or empty when it is unreadable or not plain.
std::string BaseNameAt(FileHandle file, std::uint16_t record) {
  char name[proto::kBaseNameSize + 1] = {};
  if (!ReadAt(file, RecordOffset(record, proto::kBaseNameOffset), name, proto::kBaseNameSize)) {
    return {};
  }
  const std::string_view base = FieldText(name, proto::kBaseNameSize);
  return IsPlainFileName(base) ? std::string(base) : std::string();
}

std::uint16_t ListedRecords(FileHandle file) {
  const std::int64_t records = std::max<std::int64_t>(0, FileLength(file)) / kFolderRecordSize;
  return static_cast<std::uint16_t>(std::min<std::int64_t>(records, kMaxListedRecords));
}

ui::Window MailList() {
  const ui::Window window = Session().windows[kMailListWindow].handle;
  return window == 0 ? 0 : ui::GetControl(window, 0);
}

// Copies what follows the listed records, unchanged, to the compacted file.
bool CopyRest(FileHandle from, FileHandle to) {
  std::vector<std::uint8_t> chunk(64 * 1024);
  std::int32_t n;
  while ((n = ReadFile(from, chunk.data(), static_cast<std::uint32_t>(chunk.size()))) > 0) {
    if (WriteFile(to, chunk.data(), static_cast<std::uint32_t>(n)) < 0) return false;
  }
  return n == 0;
}

// Writes the kept records of the index to the compaction file; the message
// files of the dropped ones are named in `dropped`.
bool CopyKeptRecords(FileHandle index, FileHandle compacted, std::vector<std::string>& dropped) {
  constexpr std::uint16_t kChunkRecords = 256;
  const std::uint16_t count = ListedRecords(index);
  std::vector<std::uint8_t> chunk(kChunkRecords * kFolderRecordSize);
  std::vector<std::uint8_t> kept;
  if (SeekFile(index, 0, SeekFrom::Start) < 0) return false;
  for (std::uint16_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<int>(kChunkRecords, count - done));
    const auto bytes = static_cast<std::uint32_t>(n * kFolderRecordSize);
    if (ReadFile(index, chunk.data(), bytes) != static_cast<std::int32_t>(bytes)) return false;
    kept.clear();
    for (std::uint16_t i = 0; i < n; ++i) {
      const std::span<const std::uint8_t, kFolderRecordSize> record(
          chunk.data() + i * kFolderRecordSize, kFolderRecordSize);
      if (proto::RecordStatusOf(record) == proto::kStatusDeleted) {
        const std::string base = proto::RecordBaseNameOf(record);
        if (IsPlainFileName(base)) dropped.push_back(MessagePathOf(base + ".001"));
      } else {
        kept.insert(kept.end(), record.begin(), record.end());
      }
    }
    if (WriteFile(compacted, kept.data(), static_cast<std::uint32_t>(kept.size())) < 0) {
      return false;
    }
    done = static_cast<std::uint16_t>(done + n);
  }
  return CopyRest(index, compacted);
}

}  // namespace

std::string FolderIndexPath() {
  const TerminalSession& s = Session();
  return FormatString("%s\\%s.fld", s.localDir, s.folderName);
}

std::string MessagePathOf(const std::string& messageName) {
  return FormatString("%s\\uucpmail\\%s", Session().localDir, messageName.c_str());
}

void MakeMailDirectory() {
  MakeDirectory(Session().localDir);
  MakeDirectory(FormatString("%s\\uucpmail", Session().localDir).c_str());
}

void LoadFolderList() {
  TerminalSession& s = Session();
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::Read);
  const ui::Window list = MailList();
  ui::ListReset(list);
  ui::SetRedraw(list, false);
  SpinStep();
  s.recordCount = index == kNoFile ? 0 : ListedRecords(index);
  s.currentRecord = 0;
  char entry[proto::kEntrySize + 1] = {};
  for (std::uint16_t n = 0; n < s.recordCount; ++n) {
    if (!ReadAt(index, RecordOffset(n, proto::kEntryOffset), entry, proto::kEntrySize)) break;
    ui::ListAdd(list, FieldText(entry, proto::kEntrySize));
    SpinStep();
  }
  CloseFile(index);
  ui::SetRedraw(list, true);
  ui::ListSetSelection(list, s.currentRecord);
  EndProgress();
}

std::string RecordBaseName(std::uint16_t record) {
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::Read);
  if (index == kNoFile) return {};
  std::string name = BaseNameAt(index, record);
  CloseFile(index);
  return name;
}

std::string RecordMessageName(std::uint16_t record) {
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::ReadWrite);
  if (index == kNoFile) return {};
  const std::string name = BaseNameAt(index, record);
  char status = 0;
  const std::int64_t statusAt = RecordOffset(record, proto::kStatusOffset);
  if (ReadAt(index, statusAt, &status, 1) && status == proto::kStatusNew) {
    const char read = proto::kStatusRead;
    SeekFile(index, statusAt, SeekFrom::Start);
    WriteFile(index, &read, 1);
  }
  CloseFile(index);
  return name.empty() ? std::string() : name + ".001";
}

std::int16_t ToggleDeleteMark(std::uint16_t record) {
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::ReadWrite);
  if (index == kNoFile) return 0;
  const std::int64_t statusAt = RecordOffset(record, proto::kStatusOffset);
  char status = 0;
  ReadAt(index, statusAt, &status, 1);
  const char marked = (status == 'D' || status == 'd') ? proto::kStatusRead : proto::kStatusDeleted;
  SeekFile(index, statusAt, SeekFrom::Start);
  WriteFile(index, &marked, 1);
  Session().deletionsPending = 1;
  const std::string name = BaseNameAt(index, record);
  CloseFile(index);
  return !name.empty() && FileExists(MessagePathOf(name + ".001").c_str()) ? 1 : 0;
}

void CompactFolder() {
  TerminalSession& s = Session();
  if (s.folderFile != kNoFile) {
    s.compactionDeferred = 1;  // the transfer's end compacts
    return;
  }
  const std::string indexPath = FolderIndexPath();
  const std::string compactPath = FormatString("%s\\%s.new", s.localDir, s.folderName);
  FileHandle index = OpenFile(indexPath.c_str(), FileAccess::Read);
  if (index == kNoFile) return;
  FileHandle compacted = CreateFile(compactPath.c_str());
  if (compacted == kNoFile) {
    CloseFile(index);
    return;
  }
  std::vector<std::string> dropped;
  const bool copied = CopyKeptRecords(index, compacted, dropped) && FlushFile(compacted);
  CloseFile(index);
  CloseFile(compacted);
  if (!copied || !RenameFile(compactPath.c_str(), indexPath.c_str())) {
    RemoveFile(compactPath.c_str());
    return;
  }
  // The messages go once the index without their records is in place.
  for (const std::string& path : dropped) RemoveFile(path.c_str());
}

void RunDeferredCompaction() {
  if (Session().compactionDeferred == 0) return;
  Session().compactionDeferred = 0;
  CompactFolder();
}

}  // namespace zeb::terminal
