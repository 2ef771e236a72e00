// The spool's layout and its complete jobs; see spool_jobs.h.
#include "site/transport/spool_jobs.h"

#include <dirent.h>

#include <algorithm>

#include "platform/files/files.h"
#include "platform/profile/profile.h"
#include "site/delivery/site_paths.h"

namespace zeb::site {
namespace {

// Translates between job numbers and the names of spool files, and lists the complete jobs by age.
// ListJobs reads the command directory and puts each name through JobOfCommandName, which leaves
// the digit and range checks to NumberOfName and then subtracts 2. SortOldestFirst orders the
// result by distance from the counter, which the caller passes in, usually from ReadJobCounter.
// Jobs run from 0 to 29999, but file numbers reach 30001 because the offsets are added without
// wrapping.
constexpr std::int32_t kLargestCommandFile = kCounterLimit + 1;
constexpr std::size_t kMaxDigits = 5;

// Steps forward from the counter to the job, 0 to 29999, with the smallest the oldest. The
// remainder of a negative number is negative in C++, hence the second addition: with the counter
// at 4, job 1 gives -3 and then 29997, while job 29998 gives 29994 and sorts first.
std::int32_t Age(std::int32_t job, std::int32_t counter) {
  return ((job - counter) % kCounterLimit + kCounterLimit) % kCounterLimit;
}

}  // namespace

SpoolPaths SpoolOf(const std::string& winNetDir) {
  const std::string spool = winNetDir + "\\spool\\";
  return {.outgoing = spool + "o",
          .commands = spool + "c",
          .retry = spool + "retry",
          .quarantine = spool + "quarantine",
          .lock = spool + "transport.lock"};
}

JobPaths JobOf(const SpoolPaths& spool, std::int32_t job) {
  return {.data = spool.outgoing + "\\" + std::to_string(job),
          .execute = spool.outgoing + "\\" + std::to_string(job + 1),
          .command = spool.commands + "\\" + std::to_string(job + 2),
          .retryRecord = spool.retry + "\\" + std::to_string(job)};
}

std::optional<std::int32_t> NumberOfName(std::string_view name, std::int32_t lowest,
                                         std::int32_t highest) {
  // At most five digits keep the value below 100000, so the sum in the loop cannot overflow. A
  // lone "0" passes here.
  if (name.empty() || name.size() > kMaxDigits || (name.front() == '0' && name.size() > 1)) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

std::optional<std::int32_t> JobOfCommandName(std::string_view name) {
  const std::optional<std::int32_t> number = NumberOfName(name, 2, kLargestCommandFile);
  if (!number) return std::nullopt;
  return *number - 2;
}

std::int32_t ReadJobCounter() {
  // A stored 30000 becomes 0, the number after 29999.
  const std::int32_t value = ProfileReadInt(kSettingsSection, "FileId", 1, kSettingsFile);
  return value < 0 ? 1 : value % kCounterLimit;
}

void SortOldestFirst(std::vector<std::int32_t>& jobs, std::int32_t counter) {
  std::sort(jobs.begin(), jobs.end(), [counter](std::int32_t a, std::int32_t b) {
    return Age(a, counter) < Age(b, counter);
  });
}

Outcome ListJobs(const SpoolPaths& spool, std::int32_t counter, std::vector<std::int32_t>* jobs) {
  // Cleared before the directory is opened, so a failure leaves an empty list and no jobs from an
  // earlier call.
  jobs->clear();
  const std::string directory = NativePath(spool.commands);
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return Failure(EX_TEMPFAIL, SystemReason("open", directory));
  while (const dirent* entry = ::readdir(listing)) {
    if (const std::optional<std::int32_t> job = JobOfCommandName(entry->d_name)) {
      jobs->push_back(*job);
    }
  }
  ::closedir(listing);
  SortOldestFirst(*jobs, counter);
  return Success();
}

}  // namespace zeb::site
