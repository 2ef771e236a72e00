// Jobs set aside for the sysop: one that is not what the server module
// writes, names an unsafe address or misses a file, and one still failing
// GiveUpAfter its first try; and files a job left behind without its
// command file (spool_pass.h). Each goes to a directory of its own,
//
//   spool\quarantine\<N>-<YYYYMMDDTHHMMSSZ>[-<k>]   a directory, holding
//     reason     one line: why the job is here
//     data       the job's files as they were, those that existed
//     execute
//     command
//
// (a suffix -2, -3, ... when that name is taken). The reason is written
// first and the command file moved last, so a crash part way leaves the
// rest of the job in the spool, where the next pass finds it again (and,
// when its data file has gone ahead, sets the rest aside too). Nothing is
// deleted: each file is renamed within the spool's file system. The retry
// record goes with the job.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "site/delivery/outcome.h"
#include "site/transport/retry_record.h"
#include "site/transport/spool_jobs.h"

namespace zeb::site {

struct AsideFile {
  std::string path;  // in the spool (system form)
  const char* name;  // in the job's directory
};

// The files (in this order) into a new directory for the number, the
// reason written first; the directory in *where (native form). EX_TEMPFAIL
// when it could not be made or a file not moved.
Outcome SetAsideFiles(const SpoolPaths& spool, std::int32_t number,
                      const std::vector<AsideFile>& files, const std::string& reason, WallTime now,
                      std::string* where);

// A job: its data, execute and command file, and then its retry record.
Outcome QuarantineJob(const SpoolPaths& spool, std::int32_t job, const std::string& reason,
                      WallTime now, std::string* where);

}  // namespace zeb::site
