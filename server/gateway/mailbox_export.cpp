// Mailbox export; see mailbox_export.h.
#include "server/gateway/mailbox_export.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/fetch_outcome.h"
#include "proto/folder_record.h"
#include "proto/packet.h"
#include "proto/pieces.h"
#include "server/gateway/served_names.h"
#include "server/session/host_calls.h"
#include "server/session/session_block.h"

namespace zeb::server {
namespace {

constexpr std::size_t kPathSize = 256;
constexpr std::size_t kReadBlock = 64 * 1024;  // bytes read from a file at a time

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

// Pieces cut from bytes held in memory.
class MemoryReader {
 public:
  explicit MemoryReader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  std::int32_t operator()(std::uint8_t* out, std::size_t n) {
    n = std::min(n, rest_.size());
    if (n != 0) std::memcpy(out, rest_.data(), n);
    rest_ = rest_.subspan(n);
    return static_cast<std::int32_t>(n);
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// Pieces cut from a file read from its start in large blocks; a read that
// fails ends the pieces early and is remembered.
class BlockReader {
 public:
  explicit BlockReader(FileHandle file) : file_(file) {}
  std::int32_t operator()(std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n && Fill()) {
      const std::size_t take = std::min(n - done, end_ - at_);
      std::memcpy(out + done, block_.get() + at_, take);
      at_ += take;
      done += take;
    }
    return static_cast<std::int32_t>(done);
  }
  bool failed() const { return failed_; }

 private:
  // False at the end of the file or after a failed read.
  bool Fill() {
    if (at_ < end_) return true;
    if (ended_) return false;
    const std::int32_t got = ReadFile(file_, block_.get(), kReadBlock);
    failed_ = got < 0;
    ended_ = got < static_cast<std::int32_t>(kReadBlock);
    at_ = 0;
    end_ = got < 0 ? 0 : static_cast<std::size_t>(got);
    return end_ > 0;
  }

  FileHandle file_;
  std::unique_ptr<std::uint8_t[]> block_{new std::uint8_t[kReadBlock]};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

// The whole index, read from its start in large blocks.
bool ReadIndex(FileHandle index, std::vector<std::uint8_t>& bytes) {
  if (SeekFile(index, 0, SeekFrom::Start) < 0) return false;
  const std::int64_t length = FileLength(index);
  bytes.reserve(length > 0 ? static_cast<std::size_t>(length) : 0);
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + kReadBlock);
    const std::int32_t got = ReadFile(index, bytes.data() + have, kReadBlock);
    bytes.resize(have + (got < 0 ? 0 : static_cast<std::size_t>(got)));
    if (got < 0) return false;
    if (got < static_cast<std::int32_t>(kReadBlock)) return true;
  }
}

// The message file names of every whole record in the index.
std::vector<std::string> RecordNames(std::span<const std::uint8_t> index) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + proto::kFolderRecordSize <= index.size();
       at += proto::kFolderRecordSize) {
    const std::span<const std::uint8_t, proto::kFolderRecordSize> record(
        index.data() + at, proto::kFolderRecordSize);
    const std::string base = proto::RecordBaseNameOf(record);
    if (!base.empty()) names.push_back(base + ".001");
  }
  return names;
}

// Sends FolderData or MailData pieces as the reader gives them.
void SendPieces(std::uint32_t session, const proto::PieceReader& read, proto::Command dataCode) {
  proto::SendFilePieces(read, [session, dataCode](std::span<const std::uint8_t> piece) {
    SendToTerminal(session, proto::DataPacket(dataCode, piece));
  });
}

// Streams a message file from its start in MailData pieces; false when a
// read failed (the transfer then ended early, short of the file).
bool StreamMessage(std::uint32_t session, FileHandle file) {
  if (SeekFile(file, 0, SeekFrom::Start) < 0) return false;
  BlockReader reader(file);
  SendPieces(session, std::ref(reader), proto::Command::MailData);
  return !reader.failed();
}

// The caller's served names as this session holds them, loaded at the
// first use; null when the list cannot be named.
ServedNames* LedgerOf(SessionBlock& block, std::int32_t userId) {
  char listPath[kPathSize];
  if (!CallerFile(block, userId, "own", listPath)) return nullptr;
  if (block.servedNames == nullptr || block.servedNames->listPath() != listPath) {
    delete block.servedNames;
    block.servedNames = new (std::nothrow) ServedNames(listPath);
  }
  return block.servedNames;
}

// Records the names of the index's records as the caller's, on disk.
bool RecordServedNames(SessionBlock& block, std::int32_t userId,
                       std::span<const std::uint8_t> index) {
  ServedNames* ledger = LedgerOf(block, userId);
  if (ledger == nullptr) return false;
  ServedNamesHold hold(*ledger);
  return hold && ledger->Add(RecordNames(index));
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
  CallerFile(*block, userId, "fld", indexPath);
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
  std::vector<std::uint8_t> bytes;
  const bool read = ReadIndex(index, bytes);
  const bool recorded = read && RecordServedNames(*block, userId, bytes);
  if (recorded) SendPieces(session, MemoryReader(bytes), proto::Command::FolderData);
  SendToTerminal(session, proto::EmptyPacket(proto::Command::FolderEnd, 0));
  if (recorded && writable) {
    TruncateFile(index, 0);
  } else if (recorded) {
    AlLog(session, "Could not empty the folder, which may only be read; it is sent again");
  } else {
    // Without the served names the caller could not fetch these messages,
    // and an index not read whole was not sent: it stays for the next request.
    AlLog(session, read ? "Could not record the served names; the folder is kept"
                        : "Could not read the folder; it is kept");
  }
  CloseFile(index);
}

// The fetch or delete of a served name holds the caller's list from the
// lookup to the drop, so a second session of the caller asking for the same
// name meanwhile waits and then finds it gone. A session killed before the
// drop leaves the name served and its file in place.
void SendMessageFile(std::uint32_t session, std::string_view name) {
  BlockLoan block(session);
  if (!block) return;
  const std::int32_t userId = AlCallerId(session);
  char path[kPathSize];
  ServedNames* ledger = LedgerOf(*block, userId);
  if (!IsPlainFileName(name) || !MessagePath(*block, name, path) || ledger == nullptr) return;
  ServedNamesHold hold(*ledger);
  if (!hold || !ledger->IsServed(name)) return;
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
      SendToTerminal(session, proto::FetchRefusalPacket({.cost = charge, .balance = balance}));
      return;
    }
    AlSetBalance(session, balance - charge);
  }
  SendToTerminal(session, proto::TextPacket(proto::Command::MailBegin,
                                  static_cast<std::uint16_t>(name.size()), name));
  const bool sent = StreamMessage(session, file);
  CloseFile(file);
  SendToTerminal(session, proto::EmptyPacket(proto::Command::MailEnd, 1));
  if (!sent) {
    // The caller got less than the message: it stays here, and so does the charge's money.
    AlLog(session, (std::string("Could not read ") + path).c_str());
    if (charge != 0) AlSetBalance(session, balance);
    return;
  }
  RemoveFile(path);
  ledger->Drop(name);
}

void DeleteMessageFile(std::uint32_t session, std::string_view name) {
  BlockLoan block(session);
  if (!block) return;
  char path[kPathSize];
  ServedNames* ledger = LedgerOf(*block, AlCallerId(session));
  if (!IsPlainFileName(name) || !MessagePath(*block, name, path) || ledger == nullptr) return;
  ServedNamesHold hold(*ledger);
  if (!hold || !ledger->IsServed(name)) return;
  RemoveFile(path);
  ledger->Drop(name);
}

void EndMailboxExport(SessionBlock& block) {
  delete block.servedNames;
  block.servedNames = nullptr;
}

}  // namespace zeb::server
