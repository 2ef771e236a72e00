// Mailbox export; see mailbox_export.h.
#include "server/gateway/mailbox_export.h"

#include <string>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/folder_record.h"
#include "proto/packet.h"
#include "proto/pieces.h"
#include "server/gateway/served_names.h"
#include "server/session/host_calls.h"
#include "server/session/session_block.h"

namespace zeb::server {
namespace {

constexpr std::size_t kPathSize = 256;

bool CallerFile(const SessionBlock& block, std::int32_t userId, const char* extension,
                char (&path)[kPathSize]) {
  return FormatText(path, kPathSize, "%s\\usr\\%s\\zeb%05ld.%s", block.winNetDir, block.userName,
                    static_cast<long>(userId), extension);
}

bool MessagePath(const SessionBlock& block, std::string_view name, char (&path)[kPathSize]) {
  const std::string text(name);
  return FormatText(path, kPathSize, "%s\\usr\\%s\\mail\\%s", block.winNetDir, block.userName,
                    text.c_str());
}

// The message file names of every whole record in the index.
std::vector<std::string> RecordNames(FileHandle index) {
  std::vector<std::string> names;
  proto::FolderRecordBytes record;
  if (SeekFile(index, 0, SeekFrom::Start) < 0) return names;
  while (ReadFile(index, record.data(), record.size()) ==
         static_cast<std::int32_t>(record.size())) {
    const std::string base = proto::RecordBaseNameOf(record);
    if (!base.empty()) names.push_back(base + ".001");
  }
  return names;
}

// Streams a file from its start in FolderData or MailData pieces; false
// when a read failed (the transfer then ended early, short of the file).
bool StreamFile(std::uint32_t session, FileHandle file, proto::Command dataCode) {
  bool failed = SeekFile(file, 0, SeekFrom::Start) < 0;
  proto::SendFilePieces(
      [file, &failed](std::uint8_t* buffer, std::size_t n) {
        const std::int32_t got = ReadFile(file, buffer, static_cast<std::uint32_t>(n));
        failed = failed || got < 0;
        return got;
      },
      [session, dataCode](std::span<const std::uint8_t> piece) {
        SendToTerminal(session, proto::DataPacket(dataCode, piece));
      });
  return !failed;
}

// A name the caller may fetch or delete: plain, and sent to this caller.
bool MayServe(const SessionBlock& block, std::int32_t userId, std::string_view name,
              char (&listPath)[kPathSize]) {
  return IsPlainFileName(name) && CallerFile(block, userId, "own", listPath) &&
         IsServedName(listPath, name);
}

}  // namespace

std::int32_t MessageCharge(std::int32_t costPer1000, std::int64_t size) {
  if (costPer1000 <= 0 || size <= 0) return 0;
  const std::int64_t charge = static_cast<std::int64_t>(costPer1000) * size / 1000;
  return charge > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(charge);
}

void SendFolderIndex(std::uint32_t session) {
  SendToTerminal(session, proto::EmptyPacket(proto::Command::FolderBegin, 0));
  BlockLoan block(session);
  if (!block) {
    SendToTerminal(session, proto::EmptyPacket(proto::Command::FolderEnd, 0));
    return;
  }
  const std::int32_t userId = AlCallerId(session);
  char indexPath[kPathSize];
  char listPath[kPathSize];
  CallerFile(*block, userId, "fld", indexPath);
  CallerFile(*block, userId, "own", listPath);
  AlLog(session, indexPath);

  // An index the server may only read is still sent; it is emptied when it
  // may be written.
  FileHandle index = OpenFile(indexPath, FileAccess::ReadWrite);
  const bool writable = index != kNoFile;
  if (!writable) index = OpenFile(indexPath, FileAccess::Read);
  if (index == kNoFile) {
    AlLog(session, "Could not open");
    SendToTerminal(session, proto::EmptyPacket(proto::Command::FolderEnd, 0));
    // An empty index from now on; one the delivery created meanwhile stays.
    index = OpenOrCreateFile(indexPath);
    CloseFile(index);
    return;
  }
  LockFile(index, LockKind::Exclusive);
  const bool recorded = AddServedNames(listPath, RecordNames(index));
  const bool sent = recorded && StreamFile(session, index, proto::Command::FolderData);
  SendToTerminal(session, proto::EmptyPacket(proto::Command::FolderEnd, 0));
  if (sent && writable) {
    TruncateFile(index, 0);
  } else if (sent) {
    AlLog(session, "Could not empty the folder, which may only be read; it is sent again");
  } else {
    // Without the served names the caller could not fetch these messages,
    // and records not read were not sent: they stay for the next request.
    AlLog(session, recorded ? "Could not read the folder; it is kept"
                            : "Could not record the served names; the folder is kept");
  }
  CloseFile(index);
}

void SendMessageFile(std::uint32_t session, std::string_view name) {
  BlockLoan block(session);
  if (!block) return;
  const std::int32_t userId = AlCallerId(session);
  char listPath[kPathSize];
  char path[kPathSize];
  if (!MayServe(*block, userId, name, listPath) || !MessagePath(*block, name, path)) return;
  FileHandle file = OpenFile(path, FileAccess::Read);
  if (file == kNoFile) return;

  const std::int64_t size = FileLength(file);
  if (size < 0) {
    CloseFile(file);
    return;
  }
  const std::int32_t charge = MessageCharge(block->mailCost, size);
  const std::int32_t balance = AlBalance(session);
  if (charge != 0) {
    if (charge > balance) {
      CloseFile(file);
      SendToTerminal(session, proto::BarePacket(proto::Command::MailEnd, 0));
      return;
    }
    AlSetBalance(session, balance - charge);
  }
  SendToTerminal(session, proto::TextPacket(proto::Command::MailBegin,
                                  static_cast<std::uint16_t>(name.size()), name));
  const bool sent = StreamFile(session, file, proto::Command::MailData);
  CloseFile(file);
  SendToTerminal(session, proto::EmptyPacket(proto::Command::MailEnd, 1));
  if (!sent) {
    // The caller got less than the message: it stays here, and so does the charge's money.
    AlLog(session, (std::string("Could not read ") + path).c_str());
    if (charge != 0) AlSetBalance(session, balance);
    return;
  }
  RemoveFile(path);
  DropServedName(listPath, name);
}

void DeleteMessageFile(std::uint32_t session, std::string_view name) {
  BlockLoan block(session);
  if (!block) return;
  char listPath[kPathSize];
  char path[kPathSize];
  if (!MayServe(*block, AlCallerId(session), name, listPath) || !MessagePath(*block, name, path)) {
    return;
  }
  RemoveFile(path);
  DropServedName(listPath, name);
}

}  // namespace zeb::server
