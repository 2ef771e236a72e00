// The server's transfers into the caller's store; see transfers.h.
#include "terminal/session/transfers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/folder_record.h"
#include "terminal/session/local_store.h"
#include "terminal/session/progress.h"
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

// The records of this transfer the disk did not take, and why the first
// one was not taken (errno).
int g_recordsNotWritten = 0;
int g_notWrittenCause = 0;
// Why the message being received could not be written (errno), or 0; told
// at its end, with the message's name.
int g_messageNotSavedCause = 0;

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

// The open message transfer's file and the message's own, named when it
// began: a Hello that names another site directory meanwhile moves neither.
struct MessagePaths {
  std::string part;
  std::string whole;
};
MessagePaths g_message;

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

void NoteNotWritten(int cause, int count = 1) {
  if (count <= 0) return;
  if (g_recordsNotWritten == 0) g_notWrittenCause = cause;
  g_recordsNotWritten += count;
}

// A block the disk did not take whole is cut back to the whole records it
// took, so the index stays a whole number of records; the folder takes no
// more of this transfer (each block would be torn the same way).
void DropFailedBlock(TerminalSession& s, std::int64_t lengthBefore, std::size_t records) {
  const int cause = errno;
  std::int64_t length = FileLength(s.folderFile);
  if (length >= 0) {
    length -= length % kFolderRecordSize;
    TruncateFile(s.folderFile, length);
  }
  const std::int64_t kept =
      length > lengthBefore ? (length - lengthBefore) / kFolderRecordSize : 0;
  NoteNotWritten(cause, static_cast<int>(records - static_cast<std::size_t>(kept)));
  CloseFile(s.folderFile);
}

// One record received whole: gathered for the index unless the folder
// holds it already.
void AppendRecord(TerminalSession& s) {
  const std::span<const std::uint8_t, kFolderRecordSize> record(s.partialRecord);
  const std::uint64_t name = NameKey(record);
  if (name != 0 && !g_folderNames.insert(name).second) return;
  if (s.folderFile == kNoFile) {
    NoteNotWritten(g_notWrittenCause);
    return;
  }
  g_receivedRecords.insert(g_receivedRecords.end(), record.begin(), record.end());
  if (g_receivedRecords.size() >= kRecordBlock) WriteReceivedRecords();
}

// The caller learns of the records the disk did not take: the server has
// let them go, so their messages cannot be read from this folder.
void ReportRecordsNotWritten(int count, int cause) {
  ShowNotice(FormatString("%d new message%s of your folder could not be written to your disk "
                          "(%s), so %s not in your folder.",
                          count, count == 1 ? "" : "s", std::strerror(cause),
                          count == 1 ? "it is" : "they are")
                 .c_str());
}

// A message the disk did not take is not kept, and the caller is told.
void ReportMessageNotSaved(std::string_view name, int cause) {
  const std::string text(name);
  ShowNotice(FormatString("The message %s could not be saved on your disk (%s), so it is not "
                          "kept.",
                          text.c_str(), std::strerror(cause))
                 .c_str());
}

}  // namespace

void WriteReceivedRecords() {
  TerminalSession& s = Session();
  const std::size_t records = g_receivedRecords.size() / kFolderRecordSize;
  if (records != 0 && s.folderFile != kNoFile) {
    const std::int64_t lengthBefore = FileLength(s.folderFile);
    if (WriteFile(s.folderFile, g_receivedRecords.data(),
                  static_cast<std::uint32_t>(g_receivedRecords.size())) < 0) {
      DropFailedBlock(s, lengthBefore, records);
    }
  } else if (records != 0) {
    NoteNotWritten(g_notWrittenCause, static_cast<int>(records));
  }
  g_receivedRecords.clear();
}

void BeginFolderTransfer() {
  TerminalSession& s = Session();
  CloseFile(s.folderFile);
  s.partialBytes = 0;
  g_recordsNotWritten = 0;
  g_notWrittenCause = 0;
  s.folderFile = OpenFolderToAppend();
  if (s.folderFile != kNoFile) {
    NoteFolderNames(s.folderFile);
  } else {
    g_notWrittenCause = errno;
  }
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
  if (s.folderFile != kNoFile) {
    if (!FlushFile(s.folderFile)) NoteNotWritten(errno);
    CloseFile(s.folderFile);
  }
  if (quietly) return;
  if (unfinished) ReportDamagedFolder();
  if (g_recordsNotWritten > 0) ReportRecordsNotWritten(g_recordsNotWritten, g_notWrittenCause);
}

void BeginMessageTransfer(std::string_view name) {
  TerminalSession& s = Session();
  EndMessageTransfer(false);
  CopyText(s.receivingName, name);
  g_messageNotSavedCause = 0;
  if (!IsStorableMessageName(name)) return;
  g_message = {TransferPathOf(name), MessagePathOf(name)};
  s.messageFile = CreateFile(g_message.part.c_str());
  if (s.messageFile == kNoFile) g_messageNotSavedCause = errno;
}

// A piece the disk does not take ends the message's file at once: nothing
// of it is kept, and the rest of its pieces go nowhere.
void ReceiveMessagePiece(std::span<const std::uint8_t> data) {
  TerminalSession& s = Session();
  if (s.messageFile == kNoFile) return;
  if (WriteFile(s.messageFile, data.data(), static_cast<std::uint32_t>(data.size())) >= 0) return;
  g_messageNotSavedCause = errno;
  CloseFile(s.messageFile);
  RemoveFile(g_message.part.c_str());
}

bool EndMessageTransfer(bool keep) {
  TerminalSession& s = Session();
  const std::string_view name = FieldText(s.receivingName);
  int cause = g_messageNotSavedCause;
  g_messageNotSavedCause = 0;
  if (s.messageFile != kNoFile) {
    const bool flushed = FlushFile(s.messageFile);
    cause = errno;
    CloseFile(s.messageFile);
    if (keep && flushed) {
      if (RenameFile(g_message.part.c_str(), g_message.whole.c_str())) return true;
      cause = errno;
    }
    RemoveFile(g_message.part.c_str());
  }
  if (keep && cause != 0) ReportMessageNotSaved(name, cause);
  return false;
}

}  // namespace zeb::terminal
