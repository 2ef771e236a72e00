// The server's transfers into the caller's store; see transfers.h.
#include "terminal/session/transfers.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/folder_record.h"
#include "terminal/session/local_store.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

using proto::kFolderRecordSize;

// The base names the folder holds, while a folder transfer runs, each as
// its key (NameKey).
std::unordered_set<std::uint64_t> g_folderNames;

// Whole records received and not yet written: they go to the index in one
// write when a block is full, when the host steps the module, when a
// compaction must wait and at the transfer's end.
constexpr std::size_t kRecordBlock = (64 * 1024 / kFolderRecordSize) * kFolderRecordSize;
std::vector<std::uint8_t> g_receivedRecords;

// A record's base name as a number: its eight bytes up to the first NUL,
// the rest taken as zeros, so that two records have the same key exactly
// when they have the same base name; 0 for an empty one.
std::uint64_t NameKey(std::span<const std::uint8_t, kFolderRecordSize> record) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < proto::kBaseNameSize; ++i) {
    const std::uint8_t byte = record[proto::kBaseNameOffset + i];
    if (byte == 0) break;
    key |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  return key;
}

void NoteFolderNames(FileHandle index) {
  g_folderNames.clear();
  std::vector<std::uint8_t> chunk(256 * kFolderRecordSize);
  if (SeekFile(index, 0, SeekFrom::Start) < 0) return;
  std::int32_t n;
  while ((n = ReadFile(index, chunk.data(), static_cast<std::uint32_t>(chunk.size()))) > 0) {
    for (std::size_t at = 0; at + kFolderRecordSize <= static_cast<std::size_t>(n);
         at += kFolderRecordSize) {
      const std::span<const std::uint8_t, kFolderRecordSize> record(chunk.data() + at,
                                                                    kFolderRecordSize);
      g_folderNames.insert(NameKey(record));
    }
  }
  SeekFile(index, 0, SeekFrom::End);
}

// One record received whole: appended unless the folder holds it already.
void AppendRecord(TerminalSession& s) {
  const std::span<const std::uint8_t, kFolderRecordSize> record(s.partialRecord);
  const std::uint64_t name = NameKey(record);
  if (name != 0 && !g_folderNames.insert(name).second) return;
  if (s.folderFile == kNoFile) return;
  g_receivedRecords.insert(g_receivedRecords.end(), record.begin(), record.end());
  if (g_receivedRecords.size() >= kRecordBlock) WriteReceivedRecords();
}

}  // namespace

void WriteReceivedRecords() {
  const FileHandle file = Session().folderFile;
  if (file != kNoFile && !g_receivedRecords.empty()) {
    WriteFile(file, g_receivedRecords.data(), static_cast<std::uint32_t>(g_receivedRecords.size()));
  }
  g_receivedRecords.clear();
}

void BeginFolderTransfer() {
  TerminalSession& s = Session();
  CloseFile(s.folderFile);
  s.partialBytes = 0;
  s.folderFile = OpenFolderToAppend();
  if (s.folderFile != kNoFile) NoteFolderNames(s.folderFile);
  g_receivedRecords.reserve(kRecordBlock);
}

void ReceiveFolderPiece(std::span<const std::uint8_t> data) {
  TerminalSession& s = Session();
  while (!data.empty()) {
    const std::size_t take = std::min(data.size(), kFolderRecordSize - s.partialBytes);
    std::copy_n(data.begin(), take, s.partialRecord + s.partialBytes);
    s.partialBytes = static_cast<std::uint16_t>(s.partialBytes + take);
    data = data.subspan(take);
    if (s.partialBytes == kFolderRecordSize) {
      AppendRecord(s);
      s.partialBytes = 0;
    }
  }
}

void EndFolderTransfer(bool quietly) {
  TerminalSession& s = Session();
  const bool unfinished = s.partialBytes != 0;
  s.partialBytes = 0;
  WriteReceivedRecords();
  // An idle session holds neither the names nor a block.
  std::unordered_set<std::uint64_t>().swap(g_folderNames);
  std::vector<std::uint8_t>().swap(g_receivedRecords);
  if (s.folderFile == kNoFile) return;
  FlushFile(s.folderFile);
  CloseFile(s.folderFile);
  if (unfinished && !quietly) ReportDamagedFolder();
}

void BeginMessageTransfer(std::string_view name) {
  TerminalSession& s = Session();
  EndMessageTransfer(false);
  CopyText(s.receivingName, name);
  if (IsPlainFileName(name)) s.messageFile = CreateFile(TransferPathOf(name).c_str());
}

void ReceiveMessagePiece(std::span<const std::uint8_t> data) {
  const FileHandle file = Session().messageFile;
  if (file != kNoFile) WriteFile(file, data.data(), static_cast<std::uint32_t>(data.size()));
}

bool EndMessageTransfer(bool keep) {
  TerminalSession& s = Session();
  if (s.messageFile == kNoFile) return false;
  const std::string_view name = FieldText(s.receivingName);
  const bool flushed = FlushFile(s.messageFile);
  CloseFile(s.messageFile);
  const std::string part = TransferPathOf(name);
  if (keep && flushed && RenameFile(part.c_str(), MessagePathOf(name).c_str())) return true;
  RemoveFile(part.c_str());
  return false;
}

}  // namespace zeb::terminal
