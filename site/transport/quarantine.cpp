// Setting jobs aside; see quarantine.h.
#include "site/transport/quarantine.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "site/transport/atomic_file.h"

namespace zeb::site {
namespace {

// The plain name and the suffixes -2 to -100 are tried; if all are taken, the job stays in the
// spool for a later pass.
constexpr int kNameAttempts = 100;

// UTC, so the names do not depend on the machine's time zone: 0 seconds gives 19700101T000000Z.
std::string Stamp(WallTime now) {
  const std::time_t seconds = now.time_since_epoch().count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Makes a new directory for the job; its path (system form) or empty.
std::string MakeJobDirectory(const SpoolPaths& spool, std::int32_t job, WallTime now) {
  // mkdir makes only the last part of a path, so the parent must be there first.
  if (!MakeDirectory(spool.quarantine.c_str())) return {};
  const std::string base = spool.quarantine + "\\" + std::to_string(job) + "-" + Stamp(now);
  for (int k = 1; k <= kNameAttempts; ++k) {
    const std::string path = k == 1 ? base : base + "-" + std::to_string(k);
    const std::string native = NativePath(path);
    // mkdir itself is the test for a free name, since it fails on an existing one; a separate
    // check beforehand could be overtaken.
    if (::mkdir(native.c_str(), 0777) == 0) return path;
    // Another name would not help against a full disk or missing permission.
    if (errno != EEXIST) return {};
  }
  return {};
}

// Moves the file in; a file that is not there is no failure.
bool MoveIn(const std::string& from, const std::string& to) {
  // errno is read only after a failed rename.
  return RenameFile(from.c_str(), to.c_str()) || errno == ENOENT;
}

}  // namespace

// where must not be null. It is set once the directory exists and stays set if a later step fails;
// files already moved are not brought back.
Outcome SetAsideFiles(const SpoolPaths& spool, std::int32_t number,
                      const std::vector<AsideFile>& files, const std::string& reason, WallTime now,
                      std::string* where) {
  const std::string directory = MakeJobDirectory(spool, number, now);
  if (directory.empty()) {
    return Failure(EX_TEMPFAIL, SystemReason("make a directory in", NativePath(spool.quarantine)));
  }
  *where = NativePath(directory);
  if (!ReplaceFile(directory + "\\reason", reason + "\n")) {
    return Failure(EX_TEMPFAIL, SystemReason("write", *where + "/reason"));
  }
  // The first failure ends the loop, leaving the later files in the spool.
  for (const AsideFile& file : files) {
    if (!MoveIn(file.path, directory + "\\" + file.name)) {
      return Failure(EX_TEMPFAIL, SystemReason("move " + NativePath(file.path) + " into", *where));
    }
  }
  return Success();
}

Outcome QuarantineJob(const SpoolPaths& spool, std::int32_t job, const std::string& reason,
                      WallTime now, std::string* where) {
  const JobPaths files = JobOf(spool, job);
  const Outcome moved = SetAsideFiles(
      spool, job, {{files.data, "data"}, {files.execute, "execute"}, {files.command, "command"}},
      reason, now, where);
  // Removed only after every move succeeded, so a job still partly in the spool keeps its count of
  // tries.
  if (moved.ok()) RemoveFile(files.retryRecord.c_str());
  return moved;
}

}  // namespace zeb::site
