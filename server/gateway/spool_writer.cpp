// The UUCP spool writer and postage; see spool_writer.h.
#include "server/gateway/spool_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/address_list.h"
#include "proto/mail_address.h"
#include "proto/rmail_command.h"
#include "server/gateway/mailbox_export.h"
#include "server/gateway/message_writer.h"
#include "server/gateway/spool_temporaries.h"
#include "server/session/session_block.h"

namespace zeb::server {
namespace {

constexpr std::size_t kPathSize = 256;
// Numbers found taken by another host between the check and the move.
constexpr int kMostCollisions = 16;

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

// Why a file operation failed, for the log.
std::string Reason(const char* path) {
  return FormatString("%s: %s", NativePath(path).c_str(), std::strerror(errno));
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
  if (block.attachPresent && block.attachLost) {
    return Refused(PostRefusal::Spool, "the attachment could not be stored whole");
  }
  if (block.netId[0] == '\0') return Refused(PostRefusal::NoNetId, "the caller has no NetID");
  if (!proto::IsPostingNetId(FieldText(block.netId))) {
    return Refused(PostRefusal::NetId, "the caller's NetID is not a plain name");
  }
  if (!to.ok()) return Refused(PostRefusal::Recipient, proto::ListProblemSentence(to));
  return std::nullopt;
}

// The data file while it waits for its job number: open, written whole.
struct DataFile {
  FileHandle file = kNoFile;
  std::int64_t length = -1;  // -1: not written
  std::int64_t jobDigitsAt = 0;
};

// Writes the message into the temporary data file, the job number left 0.
// A failed write leaves errno telling why.
DataFile WriteDataFile(std::uint32_t session, const char* path) {
  DataFile data;
  data.file = CreateFile(path);
  if (data.file == kNoFile) return data;
  CallerNames names;
  AlFirstName(session, names.firstName, sizeof names.firstName);
  AlLastName(session, names.lastName, sizeof names.lastName);
  AlHandle(session, names.handle, sizeof names.handle);
  if (WriteMessage(session, data.file, MomentNow(), names, 0, &data.jobDigitsAt)) {
    data.length = FileLength(data.file);
  }
  return data;
}

void DropDataFile(DataFile& data, const char* path) {
  const int reason = errno;
  CloseFile(data.file);
  RemoveFile(path);
  errno = reason;
}

// Fills the job number into the data file's Message-ID and flushes it.
bool StampJobNumber(const DataFile& data, std::int32_t job) {
  char digits[kJobDigits + 1];
  FormatText(digits, sizeof digits, "%0*d", kJobDigits, job);
  return SeekFile(data.file, data.jobDigitsAt, SeekFrom::Start) == data.jobDigitsAt &&
         WriteFile(data.file, digits, kJobDigits) >= 0 && FlushFile(data.file);
}

// Writes a small file whole and flushes it; `fresh`: only under a name
// that is free.
bool WriteWhole(const char* path, std::string_view content, bool fresh) {
  FileHandle file = fresh ? CreateNewFile(path) : CreateFile(path);
  if (file == kNoFile) return false;
  const bool written =
      WriteFile(file, content.data(), static_cast<std::uint32_t>(content.size())) >= 0 &&
      FlushFile(file);
  const int reason = errno;
  CloseFile(file);
  if (!written) RemoveFile(path);
  errno = reason;
  return written;
}

enum class Placing { Done, Taken, Failed };

struct Placement {
  Placing result = Placing::Failed;
  std::string why;  // for the log, when Failed
};

Placement TakenOrFailed(const char* path) {
  return errno == EEXIST ? Placement{Placing::Taken, {}} : Placement{Placing::Failed, Reason(path)};
}

// Steps 2 to 5 of spool_writer.h; on failure the execute file and the
// command file's temporary go again.
Placement PlaceRest(const SessionBlock& block, std::int32_t n, const JobPaths& paths,
                    const char* outgoing, const PostingTemporaries& temporaries,
                    const std::vector<std::string>& addresses) {
  if (!WriteWhole(paths.execute, ExecuteFile(block, n, addresses), true)) {
    return TakenOrFailed(paths.execute);
  }
  Placement placement{Placing::Done, {}};
  if (!WriteWhole(temporaries.command, CommandFileText(block.sitePrefix, block.netId, n), false)) {
    placement = {Placing::Failed, Reason(temporaries.command)};
  } else if (!FlushDirectory(outgoing)) {
    placement = {Placing::Failed, Reason(outgoing)};
  } else if (!RenameFileNoReplace(temporaries.command, paths.command)) {
    placement = TakenOrFailed(paths.command);
  }
  if (placement.result != Placing::Done) {
    RemoveFile(temporaries.command);
    RemoveFile(paths.execute);
  }
  return placement;
}

// Puts job n in place; on failure the data file is back under its
// temporary name and nothing else of the job is left.
Placement PlaceJob(const SessionBlock& block, std::int32_t n, const DataFile& data,
                   const PostingTemporaries& temporaries,
                   const std::vector<std::string>& addresses) {
  JobPaths paths{};
  char outgoing[kPathSize];
  if (!FormJobPaths(block, n, paths) ||
      !FormatText(outgoing, kPathSize, "%s\\spool\\o", block.winNetDir)) {
    return {Placing::Failed, "the spool's paths are too long"};
  }
  if (!StampJobNumber(data, n)) return {Placing::Failed, Reason(temporaries.data)};
  if (!RenameFileNoReplace(temporaries.data, paths.data)) return TakenOrFailed(paths.data);
  const Placement placement = PlaceRest(block, n, paths, outgoing, temporaries, addresses);
  if (placement.result != Placing::Done) RenameFile(paths.data, temporaries.data);
  return placement;
}

// Takes a job number and puts the job in place, going on to the next free
// number where another host took one meanwhile. False (logged, nothing of
// the job left) when it cannot be spooled.
bool SpoolJob(std::uint32_t session, SessionBlock& block, DataFile& data,
              const PostingTemporaries& temporaries, const std::vector<std::string>& addresses) {
  std::string why = "the job numbers tried were all taken meanwhile";
  for (int tries = 0; tries <= kMostCollisions; ++tries) {
    std::int32_t n = 0;
    if (!TakeJobNumber(block.winNetDir, &n, &why)) break;
    block.fileId = static_cast<std::int16_t>(n);
    const Placement placement = PlaceJob(block, n, data, temporaries, addresses);
    if (placement.result == Placing::Done) {
      CloseFile(data.file);
      return true;
    }
    if (placement.result == Placing::Failed) {
      why = FormatString("job %d: %s", n, placement.why.c_str());
      break;
    }
  }
  AlLog(session, ("ZEB Mail: could not spool the posting: " + why).c_str());
  DropDataFile(data, temporaries.data);
  return false;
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
  PostingTemporaries temporaries;
  if (!FormPostingTemporaries(*block, session, &temporaries)) {
    AlLog(session, "ZEB Mail: could not spool the posting: the spool's paths are too long");
    DiscardPosting(*block);
    return PostRefusal::Spool;
  }
  DataFile data = WriteDataFile(session, temporaries.data);
  if (data.length < 0) {
    AlLog(session, ("ZEB Mail: could not write " + Reason(temporaries.data)).c_str());
    DropDataFile(data, temporaries.data);
    DiscardPosting(*block);
    return PostRefusal::Spool;
  }
  const std::int32_t charge = MessageCharge(block->newsCost, data.length);
  const std::int32_t balance = AlBalance(session);
  if (charge != 0 && charge > balance) {
    DropDataFile(data, temporaries.data);
    return PostRefusal::Balance;
  }
  if (charge != 0) AlSetBalance(session, balance - charge);
  if (!SpoolJob(session, *block, data, temporaries, to.addresses)) {
    if (charge != 0) AlSetBalance(session, balance);
    return PostRefusal::Spool;
  }
  return std::nullopt;
}

}  // namespace zeb::server
