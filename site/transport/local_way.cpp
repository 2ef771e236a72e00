// The site's own callers; see local_way.h.
#include "site/transport/local_way.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "site/delivery/deliver.h"
#include "site/delivery/recipient.h"
#include "site/transport/failure_notice.h"

namespace zeb::site {
namespace {

// How much of the message the notice reads for its header.
constexpr std::size_t kMessageHead = kMaxQuotedHeader + 4096;

// Takes off one comma at the end, "bob," becoming "bob". The result is a view into the caller's
// text.
std::string_view WithoutListComma(std::string_view address) {
  if (!address.empty() && address.back() == ',') address.remove_suffix(1);
  return address;
}

DeliveryRequest RequestFor(const TransportSettings& settings, std::string_view recipient) {
  return {.overrides = {.tree = settings.site.winNetDir, .user = settings.site.userName},
          .recipient = std::string(recipient)};
}

// Narrows the delivery's outcomes to those the transport acts on: success and EX_DATAERR pass as
// they are, an unknown caller gets a reason in the site's words, and whatever else went wrong
// becomes EX_TEMPFAIL with its reason kept, so that the job is tried again. The input stays the
// caller's to close.
Outcome DeliverFrom(const TransportSettings& settings, std::string_view recipient,
                    FileHandle input) {
  const Outcome delivered = Deliver(RequestFor(settings, recipient), input, RandomBaseName);
  if (delivered.ok() || delivered.exitCode == EX_DATAERR) return delivered;
  if (delivered.exitCode == EX_NOUSER) {
    return Failure(EX_NOUSER, "no caller of " + settings.domainName + " has this address");
  }
  return Failure(EX_TEMPFAIL, delivered.reason);
}

// Stands for the time of posting. The fallback keeps a failed stat from holding up the notice.
WallTime ModificationTime(const std::string& path, WallTime fallback) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return fallback;
  return WallTime(std::chrono::seconds(st.st_mtime));
}

std::string MessageHead(const std::string& path) {
  std::string head(kMessageHead, '\0');
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  // A file that can't be opened or read gives an empty head, and the notice is still made. A
  // longer message is cut at 16384 + 4096 = 20480 bytes.
  const std::int32_t got =
      file == kNoFile ? 0 : ReadFile(file, head.data(), static_cast<std::uint32_t>(head.size()));
  CloseFile(file);
  head.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return head;
}

// The text in a file of its own that the delivery reads like any message.
FileHandle TextAsFile(const std::string& text) {
  // Lives in memory and has no name in the file system, so nothing is left to clean up once it is
  // closed.
  FileHandle file = ::memfd_create("zeb-failure-notice", MFD_CLOEXEC);
  if (file == kNoFile) return kNoFile;
  // Writing leaves the position at the end; without the step back to the start the delivery would
  // find nothing to read.
  if (WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size())) < 0 ||
      SeekFile(file, 0, SeekFrom::Start) != 0) {
    CloseFile(file);
  }
  return file;
}

}  // namespace

bool IsLocalAddress(std::string_view address, std::string_view domainName) {
  address = WithoutListComma(address);
  const std::size_t at = address.rfind('@');
  return at == std::string_view::npos || EqualsNoCase(address.substr(at + 1), domainName);
}

Outcome DeliverLocally(const TransportSettings& settings, const std::string& address,
                       const std::string& dataFile) {
  // Checked before the file is opened: another site's address is refused for good, whatever state
  // the data file is in.
  if (!IsLocalAddress(address, settings.domainName)) {
    return Failure(EX_NOHOST,
                   "this site hands mail only to its own callers (@" + settings.domainName + ")");
  }
  FileHandle input = OpenFile(dataFile.c_str(), FileAccess::Read);
  if (input == kNoFile) return Failure(EX_TEMPFAIL, SystemReason("open", NativePath(dataFile)));
  const Outcome delivered = DeliverFrom(settings, WithoutListComma(address), input);
  CloseFile(input);
  return delivered;
}

std::string SenderOf(const TransportSettings& settings, const Job& job) {
  return job.execute.netId + "@" + settings.domainName;
}

Outcome ReturnToSender(const TransportSettings& settings, const Job& job,
                       const std::vector<FailedRecipient>& failed, WallTime now) {
  // A variable of its own because the facts hold just a view of it; it must live until
  // FailureNotice returns.
  const std::string head = MessageHead(job.paths.data);
  const NoticeFacts facts{.domainName = settings.domainName,
                          .sender = SenderOf(settings, job),
                          .recipients = failed,
                          .message = head,
                          .posted = ModificationTime(job.paths.data, now),
                          .now = now,
                          .uniqueId = RandomBaseName() + std::to_string(job.number)};
  FileHandle notice = TextAsFile(FailureNotice(facts));
  if (notice == kNoFile) return Failure(EX_TEMPFAIL, SystemReason("write", "a failure notice"));
  // Goes to the bare NetID and not to the address in To, by the same delivery that local mail
  // takes.
  const Outcome delivered = DeliverFrom(settings, job.execute.netId, notice);
  CloseFile(notice);
  // Here the unknown caller is the sender, so the reason is worded anew. The failure is just
  // reported, with no further notice made about it.
  if (delivered.exitCode == EX_NOUSER) {
    return Failure(EX_NOUSER, "the sender " + facts.sender + " is no caller of this site");
  }
  return delivered;
}

}  // namespace zeb::site
