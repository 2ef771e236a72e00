// Tidying what a crash leaves; see spool_leftovers.h.
#include "site/transport/spool_leftovers.h"

#include <dirent.h>
#include <sys/stat.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "site/transport/quarantine.h"

namespace zeb::site {
namespace {

// Clears the spool of files that belong to no complete job, in two independent sweeps.
// SetAsideOrphans looks through the outgoing directory for old files without a command file and
// moves them to quarantine, paired where data and execute file are both there.
// RemoveStaleRetryRecords deletes retry records whose command file is gone. Both collect their
// finds through EachName first and act afterwards, so no directory is changed while it is being
// read.
constexpr char kOrphanReason[] =
    "left without a command file: the rest of a job handed on by a transport that stopped "
    "while removing it, or of a posting that never finished";

// Calls `take` with each name in the directory.
void EachName(const std::string& directory, const std::function<void(const std::string&)>& take) {
  DIR* listing = ::opendir(NativePath(directory).c_str());
  // A directory that cannot be opened counts as empty. The retry directory, for one, is made when
  // the first job is deferred.
  if (listing == nullptr) return;
  while (const dirent* entry = ::readdir(listing)) take(entry->d_name);
  ::closedir(listing);
}

bool IsOrphan(const SpoolPaths& spool, std::int32_t n, WallTime now) {
  struct stat st;
  // The number alone does not tell a data file from an execute file, so both possible owners are
  // asked: o\5 is claimed by c\7 as data of job 5, or by c\6 as execute file of job 4.
  if (FileExists(JobOf(spool, n).command.c_str()) ||
      FileExists(JobOf(spool, n - 1).command.c_str()) ||
      ::stat(NativePath(JobOf(spool, n).data).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  return WallTime(std::chrono::seconds(st.st_mtime)) + kOrphanAge <= now;
}

}  // namespace

int SetAsideOrphans(const SpoolPaths& spool, WallTime now, const TransportLog& log) {
  // The set's ascending order puts a data file directly before its execute file, which the pairing
  // below depends on.
  std::set<std::int32_t> orphans;
  EachName(spool.outgoing, [&](const std::string& name) {
    const std::optional<std::int32_t> n = NumberOfName(name, 0, kCounterLimit + 1);
    if (n && IsOrphan(spool, *n, now)) orphans.insert(*n);
  });
  int setAside = 0;
  for (auto at = orphans.begin(); at != orphans.end(); ++at, ++setAside) {
    const JobPaths files = JobOf(spool, *at);
    std::vector<AsideFile> aside = {{files.data, "data"}};
    if (orphans.contains(*at + 1)) aside.push_back({files.execute, "execute"});
    std::string where;
    const Outcome moved = SetAsideFiles(spool, *at, aside, kOrphanReason, now, &where);
    if (log) {
      log("job " + std::to_string(*at) + ": " +
          (moved.ok() ? "set aside in " + where : "cannot be set aside (" + moved.reason + ")") +
          ": " + kOrphanReason);
    }
    // The execute file went with its data file, so it is skipped: orphans 1, 2 and 5 make two
    // groups, job 1 with both files and job 5 with one.
    if (aside.size() == 2) ++at;
  }
  return setAside;
}

void RemoveStaleRetryRecords(const SpoolPaths& spool) {
  std::vector<std::string> stale;
  EachName(spool.retry, [&](const std::string& name) {
    const std::optional<std::int32_t> job = NumberOfName(name, 0, kCounterLimit - 1);
    // NumberOfName refuses a name such as ".41.tmp", so temporaries need a test of their own. They
    // go whether or not their job still exists.
    const bool temporary = name.size() > 1 && name[0] == '.' && name.ends_with(".tmp");
    if (temporary || (job && !FileExists(JobOf(spool, *job).command.c_str()))) {
      stale.push_back(spool.retry + "\\" + name);
    }
  });
  for (const std::string& path : stale) RemoveFile(path.c_str());
}

}  // namespace zeb::site
