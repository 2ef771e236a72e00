// The NetID register; see netid_register.h.
#include "server/gateway/netid_register.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/netid_outcome.h"
#include "proto/netid_record.h"
#include "proto/packet.h"
#include "server/gateway/text_charset.h"
#include "server/session/host_calls.h"
#include "server/session/session_block.h"

namespace zeb::server {

using proto::DecodeNetIdRecord;
using proto::EncodeNetIdRecord;
using proto::kMaxNetId;
using proto::kMaxRegisterUserId;
using proto::kNetIdField;
using proto::kNetIdRecordSize;
using proto::MakeNetIdRecord;
using proto::NetIdRecord;
namespace {

constexpr std::size_t kPathSize = 256;
constexpr std::size_t kLoggedName = 49;    // bytes of each name in a change line
constexpr std::int32_t kExtension = 1000;  // records appended at a time
constexpr std::int64_t kScanChunk = 4096;  // records read at a time by a scan
constexpr auto kLockPause = std::chrono::milliseconds(2);

using RecordBytes = std::array<std::uint8_t, kNetIdRecordSize>;

// How long an operation waits for the register's lock.
enum class Wait { Generous, Once };

bool RegisterPath(const SessionBlock& block, char (&path)[kPathSize]) {
  return FormatText(path, kPathSize, "%s\\netid.dat", block.winNetDir);
}

bool TemporaryPath(const SessionBlock& block, char (&path)[kPathSize]) {
  return FormatText(path, kPathSize, "%s\\netid.dat.new", block.winNetDir);
}

bool LogPath(const SessionBlock& block, char (&path)[kPathSize]) {
  return FormatText(path, kPathSize, "%s\\netid.log", block.winNetDir);
}

// A log line naming what failed, the file and the system's reason.
void LogFailure(std::uint32_t session, const char* what, const char* path) {
  const std::string line = FormatString("netid.dat: %s %s (%s)", what, path, std::strerror(errno));
  AlLog(session, line.c_str());
}

// Takes a lock; every other holder keeps it for one operation only, so it
// is waited for, up to kRegisterLockWait, unless `wait` is Once.
bool LockWaiting(FileHandle file, LockKind kind, Wait wait) {
  const auto end = std::chrono::steady_clock::now() + kRegisterLockWait;
  for (;;) {
    if (LockFile(file, kind, /*wait=*/false)) return true;
    if (wait == Wait::Once || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(kLockPause);
  }
}

// The register opened for reading and writing with this session holding
// its lock; kNoFile when it does not open or stays locked (logged, but for
// a register that is missing while it is rebuilt, and for the quiet retries
// of the periodic steps). *busy tells a register missing or locked, which
// asking again later may find, from one that does not open at all.
FileHandle OpenRegisterLocked(std::uint32_t session, const SessionBlock& block, Wait wait,
                              bool* busy = nullptr) {
  char path[kPathSize];
  if (busy != nullptr) *busy = false;
  if (!RegisterPath(block, path)) return kNoFile;
  FileHandle file = OpenFile(path, FileAccess::ReadWrite);
  if (file == kNoFile) {
    if (busy != nullptr) *busy = errno == ENOENT;
    if (errno != ENOENT && wait == Wait::Generous) {
      LogFailure(session, "could not open the register", path);
    }
  } else if (!LockWaiting(file, LockKind::Exclusive, wait)) {
    if (busy != nullptr) *busy = true;
    if (wait == Wait::Generous) {
      const std::string line =
          FormatString("netid.dat: the register %s stays locked for more than %lld s", path,
                       static_cast<long long>(kRegisterLockWait.count()));
      AlLog(session, line.c_str());
    }
    CloseFile(file);
  }
  return file;
}

// A NetID that reads as another caller's folder name ("zeb" and digits) or
// as a user id (digits alone) would take that caller's mail at the site's
// delivery; only the caller's own folder name, the default, is allowed.
bool LooksLikeAnotherAddress(std::string_view name, std::int32_t userId) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (digits(name)) return true;
  if (name.size() <= 3 || !EqualsNoCase(name.substr(0, 3), "zeb") || !digits(name.substr(3))) {
    return false;
  }
  char own[32];
  FormatText(own, sizeof own, "zeb%05ld", static_cast<long>(userId));
  return !EqualsNoCase(name, own);
}

std::int64_t RecordOffset(std::int64_t userId) {
  return userId * static_cast<std::int64_t>(kNetIdRecordSize);
}

bool ReadRecord(FileHandle file, std::int32_t userId, NetIdRecord& record) {
  RecordBytes bytes;
  if (userId < 0 || SeekFile(file, RecordOffset(userId), SeekFrom::Start) < 0) return false;
  if (ReadFile(file, bytes.data(), bytes.size()) != static_cast<std::int32_t>(bytes.size())) {
    return false;
  }
  record = DecodeNetIdRecord(bytes);
  return true;
}

bool WriteRecord(FileHandle file, std::int64_t offset, const NetIdRecord& record) {
  RecordBytes bytes;
  EncodeNetIdRecord(record, bytes);
  return SeekFile(file, offset, SeekFrom::Start) >= 0 &&
         WriteFile(file, bytes.data(), bytes.size()) == static_cast<std::int32_t>(bytes.size());
}

// Appends empty records, kExtension at a time, until the caller's record
// exists; one ExtendTick per record written. A partial record at the end of
// the file is overwritten, so record k stays at 26 * k. A write that fails
// leaves the register as long as it was.
void ExtendToCaller(std::uint32_t session, FileHandle file, std::int32_t userId) {
  const std::int64_t length = FileLength(file);
  if (userId < 0 || length < 0) return;
  if (userId > kMaxRegisterUserId) {
    const std::string line = FormatString(
        "netid.dat: user id %ld lies past the register's last record (%ld); it is not extended",
        static_cast<long>(userId), static_cast<long>(kMaxRegisterUserId));
    AlLog(session, line.c_str());
    return;
  }
  std::int64_t next = length / static_cast<std::int64_t>(kNetIdRecordSize);
  std::vector<std::uint8_t> batch;
  while (next <= userId) {
    const std::int64_t count = std::min<std::int64_t>(kExtension, kMaxRegisterUserId + 1 - next);
    batch.resize(static_cast<std::size_t>(count) * kNetIdRecordSize);
    for (std::int64_t i = 0; i < count; ++i) {
      std::span<std::uint8_t, kNetIdRecordSize> bytes(batch.data() + i * kNetIdRecordSize,
                                                      kNetIdRecordSize);
      EncodeNetIdRecord(MakeNetIdRecord(static_cast<std::int32_t>(next + i), ""), bytes);
    }
    if (SeekFile(file, RecordOffset(next), SeekFrom::Start) < 0 ||
        WriteFile(file, batch.data(), static_cast<std::uint32_t>(batch.size())) < 0) {
      AlLog(session,
            FormatString("netid.dat: could not extend the register (%s)", std::strerror(errno))
                .c_str());
      TruncateFile(file, length);
      return;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      SendToTerminal(session, proto::EmptyPacket(proto::Command::ExtendTick, 0));
    }
    next += count;
  }
}

// Who in the register holds a name (any case).
enum class Holder { Nobody, Caller, Another, Unknown };  // Unknown: the register did not read

Holder HolderOf(FileHandle file, std::string_view name, std::int32_t callerId) {
  const std::int64_t count = FileLength(file) / static_cast<std::int64_t>(kNetIdRecordSize);
  std::vector<std::uint8_t> chunk(kScanChunk * kNetIdRecordSize);
  if (SeekFile(file, 0, SeekFrom::Start) < 0) return Holder::Unknown;
  Holder holder = Holder::Nobody;
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = std::min(kScanChunk, count - done);
    const auto bytes = static_cast<std::uint32_t>(n * kNetIdRecordSize);
    if (ReadFile(file, chunk.data(), bytes) != static_cast<std::int32_t>(bytes)) {
      return Holder::Unknown;
    }
    for (std::int64_t i = 0; i < n; ++i) {
      const auto record = DecodeNetIdRecord(std::span<const std::uint8_t, kNetIdRecordSize>(
          chunk.data() + i * kNetIdRecordSize, kNetIdRecordSize));
      if (!EqualsNoCase(record.netId, name)) continue;
      if (done + i != callerId) return Holder::Another;
      holder = Holder::Caller;
    }
    done += n;
  }
  return holder;
}

// The rules a NetID is held to before the register is looked at.
std::optional<proto::NetIdRefusal> RuleBroken(std::string_view name, std::int32_t userId) {
  using proto::NetIdRefusal;
  if (name.empty()) return NetIdRefusal::Empty;
  if (name.size() > kMaxNetId) return NetIdRefusal::TooLong;
  if (!IsValidNetId(name)) return NetIdRefusal::Characters;
  if (LooksLikeAnotherAddress(name, userId)) return NetIdRefusal::AnotherAddress;
  return std::nullopt;
}

// Whether the register lets the caller take the name: nobody else holds it
// and the caller does not yet.
std::optional<proto::NetIdRefusal> RegisterRefusal(Holder holder) {
  switch (holder) {
    case Holder::Nobody:
      return std::nullopt;
    case Holder::Caller:
      return proto::NetIdRefusal::Same;
    case Holder::Another:
      return proto::NetIdRefusal::Taken;
    case Holder::Unknown:
      break;
  }
  return proto::NetIdRefusal::Failed;
}

FileHandle OpenChangeLog(const SessionBlock& block) {
  char path[kPathSize];
  if (!LogPath(block, path)) return kNoFile;
  FileHandle log = OpenOrCreateFile(path);
  if (log != kNoFile && !LockWaiting(log, LockKind::Exclusive, Wait::Generous)) CloseFile(log);
  return log;
}

// A name for the change line: at most kLoggedName bytes, a UTF-8 one cut
// on a character boundary (text_charset.h).
std::string LoggedName(std::uint32_t session, void (*name)(std::uint32_t, char*, std::uint16_t)) {
  char text[80];
  name(session, text, sizeof text);
  return std::string(CutHostText(FieldText(text), kLoggedName));
}

// Appends the change line; a line cut short by a failed write is taken
// back, so the log holds whole lines only.
bool WriteChangeLine(std::uint32_t session, FileHandle log, std::string_view oldNetId,
                     std::string_view newNetId) {
  const std::string first = LoggedName(session, AlFirstName);
  const std::string last = LoggedName(session, AlLastName);
  const std::string oldText(oldNetId);
  const std::string newText(newNetId);
  char line[256];
  FormatText(line, sizeof line, "%s %s (Tavrin ID = %ld) changed NetId from %s to %s\r\n",
             first.c_str(), last.c_str(), static_cast<long>(AlCallerId(session)), oldText.c_str(),
             newText.c_str());
  const std::string_view text = FieldText(line);
  const std::int64_t end = SeekFile(log, 0, SeekFrom::End);
  if (end < 0) return false;
  if (WriteFile(log, text.data(), static_cast<std::uint32_t>(text.size())) >= 0) return true;
  const int reason = errno;
  TruncateFile(log, end);
  errno = reason;
  return false;
}

// Writes the caller's record and the log line, or neither: a log line that
// cannot be written takes the record back. Failed when they could not be
// written.
std::optional<proto::NetIdRefusal> WriteChange(std::uint32_t session, const SessionBlock& block,
                                               FileHandle file, std::int32_t userId,
                                               std::string_view name) {
  NetIdRecord old;
  if (!ReadRecord(file, userId, old)) return proto::NetIdRefusal::Failed;
  FileHandle log = OpenChangeLog(block);
  if (log == kNoFile) return proto::NetIdRefusal::Failed;
  char path[kPathSize];
  char logPath[kPathSize];
  RegisterPath(block, path);
  LogPath(block, logPath);
  bool written = false;
  if (!WriteRecord(file, RecordOffset(userId), MakeNetIdRecord(userId, name))) {
    LogFailure(session, "could not write the caller's record in", path);
  } else if (!WriteChangeLine(session, log, old.netId, name)) {
    LogFailure(session, "could not log the NetID change in", logPath);
    WriteRecord(file, RecordOffset(userId), old);
  } else {
    written = true;
  }
  CloseFile(log);
  if (!written) return proto::NetIdRefusal::Failed;
  return std::nullopt;
}

// What a change came to: nothing when it was made, else the refusal; and
// whether the register could not be opened or locked at all (a default
// NetID is then settled again later).
struct ChangeOutcome {
  std::optional<proto::NetIdRefusal> refusal;
  bool registerUnavailable = false;
};

// Changes the caller's NetID in the register and its log, then in the
// host's record and the session. A register missing (it is being rebuilt)
// or held too long refuses as Busy, since asking again later may succeed.
ChangeOutcome ChangeNetId(std::uint32_t session, std::string_view name, Wait wait) {
  const std::int32_t userId = AlCallerId(session);
  if (const auto broken = RuleBroken(name, userId)) return {broken};
  BlockLoan block(session);
  if (!block) return {proto::NetIdRefusal::Failed};
  bool busy = false;
  FileHandle file = OpenRegisterLocked(session, *block, wait, &busy);
  if (file == kNoFile) {
    return {busy ? proto::NetIdRefusal::Busy : proto::NetIdRefusal::Failed, true};
  }
  std::optional<proto::NetIdRefusal> refusal = RegisterRefusal(HolderOf(file, name, userId));
  if (!refusal) refusal = WriteChange(session, *block, file, userId, name);
  if (!refusal) {
    CopyText(block->netId, name);
    AlSetNetId(session, block->netId);
  }
  CloseFile(file);
  return {refusal};
}

// False when the register could not be opened or locked.
bool RefreshRecord(std::uint32_t session, Wait wait) {
  BlockLoan block(session);
  if (!block) return false;
  FileHandle file = OpenRegisterLocked(session, *block, wait);
  if (file == kNoFile) return false;
  const std::int32_t userId = AlCallerId(session);
  NetIdRecord record;
  if (ReadRecord(file, userId, record)) {
    char hostNetId[kNetIdField];
    AlGetNetId(session, hostNetId, sizeof hostNetId);
    if (!EqualsNoCase(record.netId, hostNetId)) {
      WriteRecord(file, RecordOffset(userId), MakeNetIdRecord(userId, hostNetId));
    }
  }
  CloseFile(file);
  return true;
}

void SettleNetId(std::uint32_t session, Wait wait) {
  RefreshRecord(session, wait);
  char hostNetId[kNetIdField];
  AlGetNetId(session, hostNetId, sizeof hostNetId);
  bool unavailable = false;
  if (hostNetId[0] == '\0') {
    char fallback[32];
    FormatText(fallback, sizeof fallback, "zeb%05ld", static_cast<long>(AlCallerId(session)));
    unavailable = ChangeNetId(session, fallback, wait).registerUnavailable;
  }
  BlockLoan block(session);
  if (!block) return;
  AlGetNetId(session, block->netId, sizeof block->netId);
  block->netIdPending = unavailable && block->netId[0] == '\0' ? 1 : 0;
}

// Writes the records that wait; a failure marks the rebuild failed.
void WriteRebuildBlock(std::uint32_t session, SessionBlock& block) {
  if (block.rebuildBuffered == 0 || block.rebuildFailed) return;
  const auto bytes = static_cast<std::uint32_t>(block.rebuildBuffered * kNetIdRecordSize);
  if (WriteFile(block.registerFile, block.rebuildRecords, bytes) < 0) {
    block.rebuildFailed = 1;
    char path[kPathSize];
    TemporaryPath(block, path);
    LogFailure(session, "could not write the rebuilt register", path);
  }
  block.rebuildBuffered = 0;
}

// The temporary register of a new rebuild, locked and empty; kNoFile with
// Busy when another session's rebuild holds it or has just ended.
RegisterCheck CreateTemporaryRegister(std::uint32_t session, SessionBlock& block, const char* path,
                                      FileHandle* out) {
  *out = kNoFile;
  char temporary[kPathSize];
  if (!TemporaryPath(block, temporary)) return RegisterCheck::Created;
  FileHandle file = OpenOrCreateFile(temporary);
  if (file == kNoFile) {
    LogFailure(session, "could not create the register", temporary);
    return RegisterCheck::Created;
  }
  if (!LockFile(file, LockKind::Exclusive, /*wait=*/false)) {
    CloseFile(file);
    return RegisterCheck::Busy;
  }
  // The lock may be that of a file another rebuild renamed into place after
  // it was opened here; and a register may have appeared meanwhile.
  if (!IsFileAt(file, temporary)) {
    CloseFile(file);
    return RegisterCheck::Busy;
  }
  if (FileExists(path)) {
    RemoveFile(temporary);
    CloseFile(file);
    return RegisterCheck::Busy;
  }
  if (!TruncateFile(file, 0)) {  // what a killed rebuild left
    LogFailure(session, "could not empty the register", temporary);
    RemoveFile(temporary);
    CloseFile(file);
    return RegisterCheck::Created;
  }
  *out = file;
  return RegisterCheck::Created;
}

// Starts a rebuild into the temporary register. Should the register not be
// made, the walk still runs to its end, writing nothing.
RegisterCheck StartRebuild(std::uint32_t session, SessionBlock& block, const char* path) {
  FileHandle file;
  const RegisterCheck check = CreateTemporaryRegister(session, block, path, &file);
  if (check == RegisterCheck::Busy) return check;
  std::free(block.rebuildRecords);
  block.rebuildRecords = nullptr;
  block.registerFile = file;
  block.rebuildBuffered = 0;
  block.rebuildEnd = 0;
  block.rebuildFailed = 0;
  if (file != kNoFile) {
    block.rebuildRecords =
        static_cast<std::uint8_t*>(std::malloc(kRebuildBlockRecords * kNetIdRecordSize));
    if (block.rebuildRecords == nullptr) {
      AlLog(session, "netid.dat: no memory to rebuild the register");
      DiscardRebuild(block);  // removes the temporary and closes it
    }
  }
  return RegisterCheck::Created;
}

}  // namespace

RegisterCheck CheckRegister(std::uint32_t session) {
  BlockLoan block(session);
  if (!block) return RegisterCheck::Ready;
  char path[kPathSize];
  if (!RegisterPath(*block, path)) return RegisterCheck::Ready;
  if (!FileExists(path)) return StartRebuild(session, *block, path);
  FileHandle file = OpenFile(path, FileAccess::ReadWrite);
  if (file == kNoFile) {
    AlLog(session, "netid.dat: could not open the register");
    return RegisterCheck::Ready;
  }
  // A holder keeps the lock for one operation; the caller asks again at
  // its next step rather than stall the host now.
  if (!LockWaiting(file, LockKind::Exclusive, Wait::Once)) {
    CloseFile(file);
    return RegisterCheck::Busy;
  }
  ExtendToCaller(session, file, AlCallerId(session));
  CloseFile(file);
  return RegisterCheck::Ready;
}

void RefreshNetId(std::uint32_t session) {
  RefreshRecord(session, Wait::Generous);
}

void LookupNetId(std::uint32_t session) {
  SettleNetId(session, Wait::Generous);
}

void SettlePendingNetId(std::uint32_t session, bool wait) {
  {
    BlockLoan block(session);
    if (!block || !block->netIdPending) return;
  }
  SettleNetId(session, wait ? Wait::Generous : Wait::Once);
}

std::int16_t IsValidNetId(std::string_view name) {
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return 0;
  }
  return 1;
}

std::optional<proto::NetIdRefusal> ChangeCallerNetId(std::uint32_t session, std::string_view name) {
  return ChangeNetId(session, name, Wait::Generous).refusal;
}

std::int16_t SetNetId(std::uint32_t session, std::string_view name) {
  return ChangeCallerNetId(session, name) ? 0 : 1;
}

bool LogNetIdChange(std::uint32_t session, std::string_view oldNetId, std::string_view newNetId) {
  BlockLoan block(session);
  if (!block) return false;
  FileHandle log = OpenChangeLog(*block);
  if (log == kNoFile) return false;
  const bool written = WriteChangeLine(session, log, oldNetId, newNetId);
  CloseFile(log);
  return written;
}

void AppendRebuildRecord(std::uint32_t session, std::int32_t userId, std::string_view netId) {
  BlockLoan block(session);
  if (!block || block->registerFile == kNoFile || block->rebuildFailed) return;
  // Record k holds user id k: an answer out of turn would shift every record
  // after it onto the wrong user, so it is left out.
  if (userId != block->rebuildEnd) {
    AlLog(session, "netid.dat: a rebuilt record out of turn is left out");
    return;
  }
  std::span<std::uint8_t, kNetIdRecordSize> bytes(
      block->rebuildRecords + block->rebuildBuffered * kNetIdRecordSize, kNetIdRecordSize);
  EncodeNetIdRecord(MakeNetIdRecord(userId, netId), bytes);
  ++block->rebuildBuffered;
  ++block->rebuildEnd;
  if (block->rebuildBuffered == kRebuildBlockRecords) WriteRebuildBlock(session, *block);
}

bool FinishRebuild(std::uint32_t session) {
  BlockLoan block(session);
  if (!block) return false;
  if (block->registerFile == kNoFile) {
    DiscardRebuild(*block);
    return false;
  }
  char path[kPathSize];
  char temporary[kPathSize];
  RegisterPath(*block, path);
  TemporaryPath(*block, temporary);
  WriteRebuildBlock(session, *block);
  bool placed = !block->rebuildFailed;
  if (placed && !FlushFile(block->registerFile)) {
    LogFailure(session, "could not flush the rebuilt register", temporary);
    placed = false;
  }
  if (placed && !RenameFileNoReplace(temporary, path)) {
    LogFailure(session, "could not put the rebuilt register in place as", path);
    placed = false;
  }
  if (placed) {
    CloseFile(block->registerFile);
  } else {
    AlLog(session, "netid.dat: the register is not rebuilt; the next caller rebuilds it");
  }
  DiscardRebuild(*block);
  return placed;
}

void DiscardRebuild(SessionBlock& block) {
  if (block.registerFile != kNoFile) {
    char temporary[kPathSize];
    if (TemporaryPath(block, temporary)) RemoveFile(temporary);  // ours while we hold its lock
    CloseFile(block.registerFile);
  }
  std::free(block.rebuildRecords);
  block.rebuildRecords = nullptr;
  block.rebuildBuffered = 0;
}

}  // namespace zeb::server
