// The NetID register; see netid_register.h.
#include "server/gateway/netid_register.h"

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/packet.h"
#include "proto/netid_record.h"
#include "server/session/host_calls.h"
#include "server/session/session_block.h"

namespace zeb::server {

using proto::DecodeNetIdRecord;
using proto::EncodeNetIdRecord;
using proto::kMaxNetId;
using proto::kNetIdField;
using proto::kNetIdRecordSize;
using proto::MakeNetIdRecord;
using proto::NetIdRecord;
namespace {

constexpr std::size_t kPathSize = 256;
constexpr std::int32_t kExtension = 1000;  // records appended at a time
constexpr std::int64_t kScanChunk = 4096;  // records read at a time by a scan

using RecordBytes = std::array<std::uint8_t, kNetIdRecordSize>;

bool RegisterPath(const SessionBlock& block, char (&path)[kPathSize]) {
  return FormatText(path, kPathSize, "%s\\netid.dat", block.winNetDir);
}

bool LogPath(const SessionBlock& block, char (&path)[kPathSize]) {
  return FormatText(path, kPathSize, "%s\\netid.log", block.winNetDir);
}

int g_rebuildsRunning = 0;  // rebuilds of this module holding the register

// Takes the register's lock without ever waiting for a rebuild of this
// process (it could not end while we wait); another process (the delivery
// reading a NetID) holds it only for a moment, so that is waited for, up to
// a fifth of a second.
bool LockRegister(FileHandle file) {
  constexpr int kAttempts = 40;
  constexpr auto kPause = std::chrono::milliseconds(5);
  for (int attempt = 0;; ++attempt) {
    if (LockFile(file, LockKind::Exclusive, /*wait=*/false)) return true;
    if (g_rebuildsRunning > 0 || attempt == kAttempts) return false;
    std::this_thread::sleep_for(kPause);
  }
}

// The register opened for reading and writing with this session holding
// its lock; kNoFile when it does not open or a rebuild holds it.
FileHandle OpenRegisterLocked(const SessionBlock& block) {
  char path[kPathSize];
  if (!RegisterPath(block, path)) return kNoFile;
  FileHandle file = OpenFile(path, FileAccess::ReadWrite);
  if (file != kNoFile && !LockRegister(file)) CloseFile(file);
  return file;
}

// A new, empty register, locked before it appears under its name, so that
// nobody reads it half built; kNoFile when it cannot be made (or another
// appeared meanwhile).
FileHandle CreateRegisterLocked(const char* path) {
  const std::string temporary = std::string(path) + ".new";
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return kNoFile;
  if (!LockFile(file, LockKind::Exclusive, /*wait=*/false) ||
      !RenameFileNoReplace(temporary.c_str(), path)) {
    CloseFile(file);
    RemoveFile(temporary.c_str());
    return kNoFile;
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

std::int64_t RecordOffset(std::int32_t userId) {
  return static_cast<std::int64_t>(userId) * static_cast<std::int64_t>(kNetIdRecordSize);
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
// the file is overwritten, so record k stays at 26 * k.
void ExtendToCaller(std::uint32_t session, FileHandle file, std::int32_t userId) {
  const std::int64_t length = FileLength(file);
  if (userId < 0 || length < 0) return;
  std::int64_t next = length / static_cast<std::int64_t>(kNetIdRecordSize);
  std::vector<std::uint8_t> batch(kExtension * kNetIdRecordSize);
  while (next <= userId) {
    for (std::int32_t i = 0; i < kExtension; ++i) {
      RecordBytes bytes;
      EncodeNetIdRecord(MakeNetIdRecord(static_cast<std::int32_t>(next + i), ""), bytes);
      std::copy(bytes.begin(), bytes.end(), batch.begin() + i * kNetIdRecordSize);
    }
    if (SeekFile(file, next * kNetIdRecordSize, SeekFrom::Start) < 0 ||
        WriteFile(file, batch.data(), static_cast<std::uint32_t>(batch.size())) < 0) {
      AlLog(session, "netid.dat: could not extend the register");
      return;
    }
    for (std::int32_t i = 0; i < kExtension; ++i) SendToTerminal(session, proto::EmptyPacket(proto::Command::ExtendTick, 0));
    next += kExtension;
  }
}

// True when some record of the register holds the name (any case).
bool AnyRecordHolds(FileHandle file, std::string_view name) {
  const std::int64_t count = FileLength(file) / static_cast<std::int64_t>(kNetIdRecordSize);
  std::vector<std::uint8_t> chunk(kScanChunk * kNetIdRecordSize);
  if (SeekFile(file, 0, SeekFrom::Start) < 0) return true;
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = std::min(kScanChunk, count - done);
    const auto bytes = static_cast<std::uint32_t>(n * kNetIdRecordSize);
    if (ReadFile(file, chunk.data(), bytes) != static_cast<std::int32_t>(bytes)) return true;
    for (std::int64_t i = 0; i < n; ++i) {
      const auto record = DecodeNetIdRecord(
          std::span<const std::uint8_t, kNetIdRecordSize>(chunk.data() + i * kNetIdRecordSize,
                                                          kNetIdRecordSize));
      if (EqualsNoCase(record.netId, name)) return true;
    }
    done += n;
  }
  return false;
}

FileHandle OpenChangeLog(const SessionBlock& block) {
  char path[kPathSize];
  if (!LogPath(block, path)) return kNoFile;
  FileHandle log = OpenOrCreateFile(path);
  if (log != kNoFile && !LockFile(log, LockKind::Exclusive)) CloseFile(log);
  return log;
}

bool WriteChangeLine(std::uint32_t session, FileHandle log, std::string_view oldNetId,
                     std::string_view newNetId) {
  char first[50];
  char last[50];
  AlFirstName(session, first, sizeof first);
  AlLastName(session, last, sizeof last);
  const std::string oldText(oldNetId);
  const std::string newText(newNetId);
  char line[256];
  FormatText(line, sizeof line, "%s %s (Tavrin ID = %ld) changed NetId from %s to %s\r\n", first,
             last, static_cast<long>(AlCallerId(session)), oldText.c_str(), newText.c_str());
  const std::string_view text = FieldText(line);
  return SeekFile(log, 0, SeekFrom::End) >= 0 &&
         WriteFile(log, text.data(), static_cast<std::uint32_t>(text.size())) >= 0;
}

}  // namespace

RegisterCheck CheckRegister(std::uint32_t session) {
  BlockLoan block(session);
  if (!block) return RegisterCheck::Ready;
  char path[kPathSize];
  if (!RegisterPath(*block, path)) return RegisterCheck::Ready;
  if (!FileExists(path)) {
    block->registerFile = CreateRegisterLocked(path);
    if (block->registerFile != kNoFile) {
      ++g_rebuildsRunning;
    } else if (FileExists(path)) {
      return RegisterCheck::Busy;  // another process made it meanwhile
    } else {
      // The walk still runs to its end, writing nothing.
      AlLog(session, "netid.dat: could not create the register");
    }
    return RegisterCheck::Created;
  }
  FileHandle file = OpenFile(path, FileAccess::ReadWrite);
  if (file == kNoFile) {
    AlLog(session, "netid.dat: could not open the register");
    return RegisterCheck::Ready;
  }
  if (!LockFile(file, LockKind::Exclusive, /*wait=*/false)) {
    CloseFile(file);
    return RegisterCheck::Busy;
  }
  ExtendToCaller(session, file, AlCallerId(session));
  CloseFile(file);
  return RegisterCheck::Ready;
}

void RefreshNetId(std::uint32_t session) {
  BlockLoan block(session);
  if (!block) return;
  FileHandle file = OpenRegisterLocked(*block);
  if (file == kNoFile) return;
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
}

void LookupNetId(std::uint32_t session) {
  RefreshNetId(session);
  char hostNetId[kNetIdField];
  AlGetNetId(session, hostNetId, sizeof hostNetId);
  if (hostNetId[0] == '\0') {
    char fallback[32];
    FormatText(fallback, sizeof fallback, "zeb%05ld", static_cast<long>(AlCallerId(session)));
    SetNetId(session, fallback);
  }
  BlockLoan block(session);
  if (block) AlGetNetId(session, block->netId, sizeof block->netId);
}

std::int16_t IsValidNetId(std::string_view name) {
  for (const char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return 0;
  }
  return 1;
}

std::int16_t SetNetId(std::uint32_t session, std::string_view name) {
  if (!IsValidNetId(name) || name.size() > kMaxNetId ||
      LooksLikeAnotherAddress(name, AlCallerId(session))) {
    return 0;
  }
  BlockLoan block(session);
  if (!block) return 0;
  FileHandle file = OpenRegisterLocked(*block);
  if (file == kNoFile) return 0;
  const std::int32_t userId = AlCallerId(session);
  NetIdRecord old;
  FileHandle log = kNoFile;
  const bool allowed = !AnyRecordHolds(file, name) && ReadRecord(file, userId, old) &&
                       (log = OpenChangeLog(*block)) != kNoFile &&
                       WriteRecord(file, RecordOffset(userId), MakeNetIdRecord(userId, name));
  if (allowed) {
    CopyText(block->netId, name);
    AlSetNetId(session, block->netId);
    WriteChangeLine(session, log, old.netId, name);
  }
  CloseFile(log);
  CloseFile(file);
  return allowed ? 1 : 0;
}

bool LogNetIdChange(std::uint32_t session, std::string_view oldNetId,
                    std::string_view newNetId) {
  BlockLoan block(session);
  if (!block) return false;
  FileHandle log = OpenChangeLog(*block);
  if (log == kNoFile) return false;
  const bool written = WriteChangeLine(session, log, oldNetId, newNetId);
  CloseFile(log);
  return written;
}

void NoteRebuildEnded() {
  if (g_rebuildsRunning > 0) --g_rebuildsRunning;
}

void AppendRebuildRecord(std::uint32_t session, std::int32_t userId, std::string_view netId) {
  BlockLoan block(session);
  if (!block || block->registerFile == kNoFile) return;
  RecordBytes bytes;
  EncodeNetIdRecord(MakeNetIdRecord(userId, netId), bytes);
  // Record k holds user id k: an answer out of turn would shift every record
  // after it onto the wrong user, so it is left out.
  const std::int64_t end = SeekFile(block->registerFile, 0, SeekFrom::End);
  if (end != RecordOffset(userId)) {
    AlLog(session, "netid.dat: a rebuilt record out of turn is left out");
    return;
  }
  if (WriteFile(block->registerFile, bytes.data(), bytes.size()) < 0) {
    AlLog(session, "netid.dat: could not write a rebuilt record");
  }
}

}  // namespace zeb::server
