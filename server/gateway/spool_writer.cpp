// The UUCP spool writer and postage; see spool_writer.h.
#include "server/gateway/spool_writer.h"

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "proto/address_list.h"
#include "proto/mail_address.h"
#include "proto/rmail_command.h"
#include "server/gateway/mailbox_export.h"
#include "server/gateway/message_writer.h"
#include "server/session/session_block.h"
#include "server/session/settings.h"

namespace zeb::server {
namespace {

constexpr std::size_t kPathSize = 256;

struct JobPaths {
  char data[kPathSize];
  char execute[kPathSize];
  char command[kPathSize];
};

bool FormJobPaths(const SessionBlock& block, std::int32_t n, JobPaths& paths) {
  return FormatText(paths.data, kPathSize, "%s\\spool\\o\\%d", block.winNetDir, n) &&
         FormatText(paths.execute, kPathSize, "%s\\spool\\o\\%d", block.winNetDir, n + 1) &&
         FormatText(paths.command, kPathSize, "%s\\spool\\c\\%d", block.winNetDir, n + 2);
}

std::string ExecuteFile(const SessionBlock& block, std::int32_t n,
                        const std::vector<std::string>& addresses) {
  return FormatString("R %s\n", block.netId) +
         FormatString("U %s %s\n", block.netId, block.localSite) +
         FormatString("F D.%s%d\n", block.sitePrefix, n) +
         FormatString("I D.%s%d\n", block.sitePrefix, n) + proto::RmailLines(addresses);
}

std::string CommandFile(const SessionBlock& block, std::int32_t n) {
  const char* p = block.sitePrefix;
  return FormatString("S D.%s%d D.%s%d %s - %d 0666\r\n", p, n, p, n, block.netId, n) +
         FormatString("S D.%s%d X.%s%d %s - %d 0666\r\n", p, n + 1, p, n + 1, block.netId, n + 1);
}

// Writes a whole file under a temporary name beside its place, flushes it
// and renames it into place.
bool PlaceFile(const char* path, std::string_view content) {
  const std::string temporary = std::string(path) + ".tmp";
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return false;
  const bool written =
      WriteFile(file, content.data(), static_cast<std::uint32_t>(content.size())) >= 0 &&
      FlushFile(file);
  CloseFile(file);
  if (written && RenameFile(temporary.c_str(), path)) return true;
  RemoveFile(temporary.c_str());
  return false;
}

// Takes the next job number and advances the counter in one locked step.
// False when the counter could not be advanced: a number taken without that
// could be taken again and its job's files replaced.
// A counter outside 0 to 29999 (edited by hand) is taken modulo the limit,
// a negative one as 1.
bool TakeJobNumber(std::int32_t& taken) {
  return ProfileAdvanceInt(kSettingsSection, "FileId", "FileID", 1, kSettingsFile,
                           [&taken](std::int32_t n) {
                             taken = n < 0 ? 1 : n % kJobCounterLimit;
                             return (taken + 3) % kJobCounterLimit;
                           });
}

// What a refused posting leaves: no signature for the next one, no
// attachment file.
void DiscardPosting(SessionBlock& block) {
  block.signaturePresent = 0;
  if (block.attachPresent && block.attachPath[0] != '\0') RemoveFile(block.attachPath);
}

struct Refusal {
  proto::PostRefusal reason;
  std::string log;
};

Refusal Refused(proto::PostRefusal reason, std::string_view why) {
  return {reason, "ZEB Mail: posting refused: " + std::string(why)};
}

// Why a posting cannot go out, found before anything is written.
std::optional<Refusal> RefusalReason(const SessionBlock& block, const proto::AddressList& to) {
  using proto::PostRefusal;
  if (block.bodyOverflow) return Refused(PostRefusal::TextTooLong, "the message text is too long");
  if (block.signaturePresent && block.signatureOverflow) {
    return Refused(PostRefusal::SignatureTooLong, "the signature is too long");
  }
  if (block.netId[0] == '\0') return Refused(PostRefusal::NoNetId, "the caller has no NetID");
  if (!proto::IsPostingNetId(FieldText(block.netId))) {
    return Refused(PostRefusal::NetId, "the caller's NetID is not a plain name");
  }
  if (!to.ok()) return Refused(PostRefusal::Recipient, proto::ListProblemSentence(to));
  return std::nullopt;
}

// The data file while it waits for its job number.
struct DataFile {
  std::int64_t length = -1;  // -1: not written
  std::int64_t jobDigitsAt = 0;
};

// Writes the message into a temporary data file, the job number left 0.
DataFile WriteDataFile(std::uint32_t session, const char* path) {
  DataFile data;
  FileHandle file = CreateFile(path);
  if (file == kNoFile) return data;
  CallerNames names;
  AlFirstName(session, names.firstName, sizeof names.firstName);
  AlLastName(session, names.lastName, sizeof names.lastName);
  AlHandle(session, names.handle, sizeof names.handle);
  const bool written =
      WriteMessage(session, file, MomentNow(), names, 0, &data.jobDigitsAt) && FlushFile(file);
  data.length = written ? FileLength(file) : -1;
  CloseFile(file);
  if (data.length < 0) RemoveFile(path);
  return data;
}

// Fills the job number into the data file's Message-ID.
bool StampJobNumber(const char* path, std::int64_t at, std::int32_t job) {
  char digits[kJobDigits + 1];
  FormatText(digits, sizeof digits, "%0*d", kJobDigits, job);
  FileHandle file = OpenFile(path, FileAccess::ReadWrite);
  const bool stamped = file != kNoFile && SeekFile(file, at, SeekFrom::Start) == at &&
                       WriteFile(file, digits, kJobDigits) >= 0 && FlushFile(file);
  CloseFile(file);
  return stamped;
}

// Moves the job's three files into place; false (and nothing of the job
// left behind) when one cannot be written.
bool SpoolJob(std::uint32_t session, SessionBlock& block, const char* dataTemporary,
              const DataFile& data, const std::vector<std::string>& addresses) {
  std::int32_t n = 0;
  if (!TakeJobNumber(n)) {
    AlLog(session, "ZEB Mail: could not advance the job counter FileId in zeb.ini");
    RemoveFile(dataTemporary);
    return false;
  }
  block.fileId = static_cast<std::int16_t>(n);
  JobPaths paths{};
  const bool placed = FormJobPaths(block, n, paths) &&
                      StampJobNumber(dataTemporary, data.jobDigitsAt, n) &&
                      RenameFile(dataTemporary, paths.data) &&
                      PlaceFile(paths.execute, ExecuteFile(block, n, addresses)) &&
                      PlaceFile(paths.command, CommandFile(block, n));
  if (!placed) {
    AlLog(session, FormatString("ZEB Mail: could not spool job %d", n).c_str());
    RemoveFile(dataTemporary);
    RemoveFile(paths.data);
    RemoveFile(paths.execute);
  }
  return placed;
}

}  // namespace

std::optional<proto::PostRefusal> PostMessage(std::uint32_t session) {
  using proto::PostRefusal;
  BlockLoan block(session);
  if (!block) return PostRefusal::Spool;
  const proto::AddressList to = proto::ParseAddressList(FieldText(block->mailTo));
  if (const std::optional<Refusal> refusal = RefusalReason(*block, to)) {
    AlLog(session, refusal->log.c_str());
    DiscardPosting(*block);
    return refusal->reason;
  }
  char temporary[kPathSize];
  if (!FormatText(temporary, kPathSize, "%s\\spool\\o\\post-%ld-%08x.tmp", block->winNetDir,
                  static_cast<long>(getpid()), static_cast<unsigned>(session))) {
    return PostRefusal::Spool;
  }
  const DataFile data = WriteDataFile(session, temporary);
  if (data.length < 0) {
    AlLog(session, FormatString("ZEB Mail: could not write %s", temporary).c_str());
    DiscardPosting(*block);
    return PostRefusal::Spool;
  }
  const std::int32_t charge = MessageCharge(block->newsCost, data.length);
  const std::int32_t balance = AlBalance(session);
  if (charge != 0 && charge > balance) {
    RemoveFile(temporary);
    return PostRefusal::Balance;
  }
  if (charge != 0) AlSetBalance(session, balance - charge);
  if (!SpoolJob(session, *block, temporary, data, to.addresses)) {
    if (charge != 0) AlSetBalance(session, balance);
    return PostRefusal::Spool;
  }
  return std::nullopt;
}

}  // namespace zeb::server
