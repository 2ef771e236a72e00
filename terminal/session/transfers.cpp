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

// The base names the folder holds, while a folder transfer runs.
std::unordered_set<std::string> g_folderNames;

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
      g_folderNames.insert(proto::RecordBaseNameOf(record));
    }
  }
  SeekFile(index, 0, SeekFrom::End);
}

// One record received whole: appended unless the folder holds it already.
void AppendRecord(TerminalSession& s) {
  const std::span<const std::uint8_t, kFolderRecordSize> record(s.partialRecord);
  const std::string base = proto::RecordBaseNameOf(record);
  if (!base.empty() && !g_folderNames.insert(base).second) return;
  if (s.folderFile != kNoFile) WriteFile(s.folderFile, record.data(), kFolderRecordSize);
}

}  // namespace

void BeginFolderTransfer() {
  TerminalSession& s = Session();
  CloseFile(s.folderFile);
  s.partialBytes = 0;
  s.folderFile = OpenFolderToAppend();
  if (s.folderFile != kNoFile) NoteFolderNames(s.folderFile);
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
  g_folderNames.clear();
  if (s.folderFile == kNoFile) return;
  FlushFile(s.folderFile);
  CloseFile(s.folderFile);
  if (unfinished && !quietly) ReportDamagedFolder();
}

void BeginMessageTransfer(std::string_view name) {
  TerminalSession& s = Session();
  EndMessageTransfer(false);
  CopyText(s.receivingName, name);
  if (!IsPlainFileName(name)) return;
  g_message = {TransferPathOf(name), MessagePathOf(name)};
  s.messageFile = CreateFile(g_message.part.c_str());
}

void ReceiveMessagePiece(std::span<const std::uint8_t> data) {
  const FileHandle file = Session().messageFile;
  if (file != kNoFile) WriteFile(file, data.data(), static_cast<std::uint32_t>(data.size()));
}

bool EndMessageTransfer(bool keep) {
  TerminalSession& s = Session();
  if (s.messageFile == kNoFile) return false;
  const bool flushed = FlushFile(s.messageFile);
  CloseFile(s.messageFile);
  if (keep && flushed && RenameFile(g_message.part.c_str(), g_message.whole.c_str())) return true;
  RemoveFile(g_message.part.c_str());
  return false;
}

}  // namespace zeb::terminal
