// The local mail store; see local_store.h.
#include "terminal/session/local_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui.h"
#include "proto/folder_record.h"
#include "terminal/session/attachment_marks.h"
#include "terminal/session/progress.h"
#include "terminal/session/requests.h"
#include "terminal/session/terminal_session.h"
#include "terminal/session/transfers.h"

namespace zeb::terminal {
namespace {

using proto::kFolderRecordSize;

constexpr std::string_view kTransferSuffix = ".part";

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

std::int64_t WholeRecords(FileHandle file) {
  return std::max<std::int64_t>(0, FileLength(file)) / kFolderRecordSize;
}

std::uint16_t ListedRecords(FileHandle file) {
  return static_cast<std::uint16_t>(std::min<std::int64_t>(WholeRecords(file), kMaxListedRecords));
}

// Hands the first `count` records of the index to `each` (its number and
// bytes), in one pass over the file in blocks of whole records, one read
// each; stops early at a short read.
template <typename Each>
void ForEachListed(FileHandle index, std::uint16_t count, Each each) {
  constexpr std::size_t kBlockRecords = 64 * 1024 / kFolderRecordSize;
  if (count == 0 || SeekFile(index, 0, SeekFrom::Start) < 0) return;
  std::vector<std::uint8_t> block(kBlockRecords * kFolderRecordSize);
  for (std::uint16_t n = 0; n < count;) {
    const std::size_t want = std::min<std::size_t>(kBlockRecords, count - n);
    const std::int32_t got =
        ReadFile(index, block.data(), static_cast<std::uint32_t>(want * kFolderRecordSize));
    const std::size_t whole = got < 0 ? 0 : static_cast<std::size_t>(got) / kFolderRecordSize;
    for (std::size_t i = 0; i < whole; ++i, ++n) {
      each(n, std::span<const std::uint8_t, kFolderRecordSize>(block.data() + i * kFolderRecordSize,
                                                               kFolderRecordSize));
    }
    if (whole < want) return;
  }
}

// The record's line in the mail list: its status and summary, up to a NUL,
// in UTF-8 (the delivery stores a summary in Windows-1252 when it fits that
// set, else in UTF-8).
std::string EntryText(std::span<const std::uint8_t, kFolderRecordSize> record) {
  return StoredTextToUtf8(FieldText(
      reinterpret_cast<const char*>(record.data()) + proto::kEntryOffset, proto::kEntrySize));
}

bool HasTornTail(FileHandle file) {
  return FileLength(file) % kFolderRecordSize != 0;
}

// For marking a record: the index open for writing, else for reading (a
// read-only index still names its messages).
FileHandle OpenToMark() {
  const std::string path = FolderIndexPath();
  const FileHandle index = OpenFile(path.c_str(), FileAccess::ReadWrite);
  return index != kNoFile ? index : OpenFile(path.c_str(), FileAccess::Read);
}

ui::Window MailList() {
  const ui::Window window = Session().windows[kMailListWindow].handle;
  return window == 0 ? 0 : ui::GetControl(window, 0);
}

// What a compaction drops and keeps: the base names of the dropped records,
// and those of the kept ones (a message file still named by a kept record
// stays).
struct Compaction {
  std::vector<std::string> dropped;
  std::unordered_set<std::string> kept;
};

// Writes the kept whole records of the index to the compaction file, in
// order: every record but those marked 'D' among the listed ones.
bool CopyKeptRecords(FileHandle index, FileHandle compacted, Compaction& compaction) {
  constexpr std::int64_t kChunkRecords = 256;
  const std::int64_t count = WholeRecords(index);
  std::vector<std::uint8_t> chunk(kChunkRecords * kFolderRecordSize);
  std::vector<std::uint8_t> kept;
  if (SeekFile(index, 0, SeekFrom::Start) < 0) return false;
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = std::min(kChunkRecords, count - done);
    const auto bytes = static_cast<std::uint32_t>(n * kFolderRecordSize);
    if (ReadFile(index, chunk.data(), bytes) != static_cast<std::int32_t>(bytes)) return false;
    kept.clear();
    for (std::int64_t i = 0; i < n; ++i) {
      const std::span<const std::uint8_t, kFolderRecordSize> record(
          chunk.data() + i * kFolderRecordSize, kFolderRecordSize);
      std::string base = proto::RecordBaseNameOf(record);
      if (done + i < kMaxListedRecords && proto::RecordStatusOf(record) == proto::kStatusDeleted) {
        if (IsPlainFileName(base)) compaction.dropped.push_back(std::move(base));
      } else {
        kept.insert(kept.end(), record.begin(), record.end());
        compaction.kept.insert(std::move(base));
      }
    }
    if (WriteFile(compacted, kept.data(), static_cast<std::uint32_t>(kept.size())) < 0) {
      return false;
    }
    done += n;
  }
  return true;
}

// A compaction that the disk did not let happen leaves the folder as it
// was, marks and all, and the caller is told why.
void ReportNotCompacted(int cause) {
  ShowNotice(FormatString("Your folder could not be compacted (%s). It is kept as it was, "
                          "with the messages marked for deletion.",
                          std::strerror(cause))
                 .c_str());
}

// The files of the dropped records go, received or half received; a fetch
// of one still under way keeps nothing.
void RemoveDroppedMessages(const Compaction& compaction) {
  for (const std::string& base : compaction.dropped) {
    if (compaction.kept.contains(base)) continue;
    const std::string name = base + ".001";
    RemoveFile(MessagePathOf(name).c_str());
    RemoveFile(TransferPathOf(name).c_str());
    DiscardFetch(name);
  }
}

}  // namespace

std::string FolderIndexPath() {
  const TerminalSession& s = Session();
  return FormatString("%s\\%s.fld", s.localDir, s.folderName);
}

std::string MessagePathOf(std::string_view messageName) {
  const std::string name(messageName);
  return FormatString("%s\\uucpmail\\%s", Session().localDir, name.c_str());
}

std::string TransferPathOf(std::string_view messageName) {
  return MessagePathOf(messageName).append(kTransferSuffix);
}

bool IsStorableMessageName(std::string_view messageName) {
  return IsPlainFileName(messageName) && !messageName.ends_with(kTransferSuffix);
}

void MakeMailDirectory() {
  MakeDirectory(Session().localDir);
  MakeDirectory(FormatString("%s\\uucpmail", Session().localDir).c_str());
}

void LoadFolderList(std::string_view follow) {
  TerminalSession& s = Session();
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::Read);
  const ui::Window list = MailList();
  ui::ListReset(list);
  ui::SetRedraw(list, false);
  SpinStep();
  s.recordCount = index == kNoFile ? 0 : ListedRecords(index);
  const bool reading = s.windows[kMailReadWindow].open != 0 && s.readerName[0] != '\0';
  const std::string_view wanted = reading ? FieldText(s.readerName) : follow;
  int found = -1;
  AttachmentMarks marks = AttachmentMarks::Load();
  ForEachListed(index, s.recordCount,
                [&](std::uint16_t n, std::span<const std::uint8_t, kFolderRecordSize> record) {
                  const std::string base = proto::RecordBaseNameOf(record);
                  ui::ListAdd(list, MarkedEntry(EntryText(record), marks.Carries(base)));
                  if (found < 0 && !wanted.empty() && base == wanted) found = n;
                  SpinStep();
                });
  CloseFile(index);
  marks.Save();
  ui::SetRedraw(list, true);
  s.currentRecord = static_cast<std::int16_t>(std::max(found, 0));
  ui::ListSetSelection(list, s.currentRecord);
  EndProgress();
  if (!reading) return;
  if (found >= 0) {
    TitleReader();
  } else {
    ui::SendClose(s.windows[kMailReadWindow].handle);
    ShowNotice("The message you were reading is no longer in your folder; the reader is closed.");
  }
}

bool FolderListIsCurrent() {
  const TerminalSession& s = Session();
  const ui::Window list = MailList();
  // An empty list, one just opened among them, costs nothing to load.
  if (list == 0 || ui::ListCount(list) == 0) return false;
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::Read);
  const std::uint16_t listed = index == kNoFile ? 0 : ListedRecords(index);
  bool same = listed == s.recordCount && ui::ListCount(list) == listed;
  // Another session of the caller may have changed the index meanwhile.
  ForEachListed(index, same ? listed : 0,
                [&](std::uint16_t n, std::span<const std::uint8_t, kFolderRecordSize> record) {
                  if (!same) return;
                  const std::string line = ui::ListGetText(list, n);
                  const std::string entry = EntryText(record);
                  same = line == entry || line == MarkedEntry(entry, true);
                });
  CloseFile(index);
  return same;
}

void ShowArrivedMessage(std::string_view messageName, std::uint16_t askedFor) {
  const bool carries = NoteStoredMessage(messageName);
  const ui::Window list = MailList();
  if (!carries || list == 0) return;
  const std::string base(messageName.substr(0, messageName.find('.')));
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::Read);
  if (index == kNoFile) return;
  // The record is the one asked for, unless a compaction has moved it since.
  int line =
      askedFor < Session().recordCount && BaseNameAt(index, askedFor) == base ? askedFor : -1;
  ForEachListed(index, line < 0 ? Session().recordCount : 0,
                [&](std::uint16_t n, std::span<const std::uint8_t, kFolderRecordSize> record) {
                  if (line < 0 && proto::RecordBaseNameOf(record) == base) line = n;
                });
  std::uint8_t record[kFolderRecordSize];
  const bool read =
      line >= 0 && line < ui::ListCount(list) &&
      ReadAt(index, RecordOffset(static_cast<std::uint32_t>(line), 0), record, kFolderRecordSize);
  CloseFile(index);
  if (!read) return;
  const int selected = ui::ListGetSelection(list);
  ui::ListDelete(list, line);
  ui::ListInsert(
      list, line,
      MarkedEntry(EntryText(std::span<const std::uint8_t, kFolderRecordSize>(record)), true));
  ui::ListSetSelection(list, selected);
}

std::string SelectedBaseName() {
  const int line = ui::ListGetSelection(MailList());
  return line < 0 ? std::string() : RecordBaseName(static_cast<std::uint16_t>(line));
}

void TitleReader() {
  const TerminalSession& s = Session();
  ui::SetText(s.windows[kMailReadWindow].handle,
              FormatString("Internet e-mail: %d of %d", s.currentRecord + 1, s.recordCount));
}

std::string RecordBaseName(std::uint16_t record) {
  FileHandle index = OpenFile(FolderIndexPath().c_str(), FileAccess::Read);
  if (index == kNoFile) return {};
  std::string name = BaseNameAt(index, record);
  CloseFile(index);
  return name;
}

std::string RecordMessageName(std::uint16_t record) {
  FileHandle index = OpenToMark();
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
  // Only a record the index holds whole is marked: one past its end (a list
  // shown from another folder) would extend the index by a torn record.
  if (record >= WholeRecords(index)) {
    CloseFile(index);
    return 0;
  }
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
    WriteReceivedRecords();    // what has arrived is on disk while the compaction waits
    s.compactionDeferred = 1;  // the transfer's end compacts
    return;
  }
  const std::string indexPath = FolderIndexPath();
  const std::string compactPath = FormatString("%s\\%s.new", s.localDir, s.folderName);
  FileHandle index = OpenFile(indexPath.c_str(), FileAccess::Read);
  if (index == kNoFile) return;
  FileHandle compacted = CreateFile(compactPath.c_str());
  if (compacted == kNoFile) {
    ReportNotCompacted(errno);
    CloseFile(index);
    return;
  }
  Compaction compaction;
  const bool torn = HasTornTail(index);
  const bool copied = CopyKeptRecords(index, compacted, compaction) && FlushFile(compacted);
  const int cause = errno;
  CloseFile(index);
  CloseFile(compacted);
  if (!copied || !RenameFile(compactPath.c_str(), indexPath.c_str())) {
    ReportNotCompacted(copied ? errno : cause);
    RemoveFile(compactPath.c_str());
    return;
  }
  if (torn) ReportDamagedFolder();
  // The messages go once the index without their records is in place.
  RemoveDroppedMessages(compaction);
}

void RunDeferredCompaction() {
  if (Session().compactionDeferred == 0) return;
  Session().compactionDeferred = 0;
  CompactFolder();
}

FileHandle OpenFolderToAppend() {
  FileHandle index = OpenOrCreateFile(FolderIndexPath().c_str());
  if (index == kNoFile) return kNoFile;
  const std::int64_t whole = WholeRecords(index) * static_cast<std::int64_t>(kFolderRecordSize);
  if (HasTornTail(index) && TruncateFile(index, whole)) ReportDamagedFolder();
  SeekFile(index, 0, SeekFrom::End);
  return index;
}

void ReportDamagedFolder() {
  ShowNotice(
      "Your mail folder ended in a damaged record, left by a transfer that was cut off. "
      "That record has been removed; every message before it is kept.");
}

}  // namespace zeb::terminal
