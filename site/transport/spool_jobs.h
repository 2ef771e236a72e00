// The site's spool as the server module fills it and the transport empties
// it, below WinNetDir (paths in the system's form):
//
//   spool/o/N              data file of job N: the message
//   spool/o/N+1            its execute file (job_files.h)
//   spool/c/N+2            its command file, written last: once it is there
//                          the job is complete
//   spool/retry/N          the retry record of a job that waits
//                          (retry_record.h)
//   spool/quarantine/...   jobs set aside (quarantine.h)
//   spool/transport.lock   held (flock, exclusive) by the transport that is
//                          working on the spool, so that two transports never
//                          take the same job
//
// Job numbers come from the counter FileId of zeb.ini, which hands out N
// and moves on to (N + 3) mod 30000; the files of one job are numbered
// N, N + 1 and N + 2 without wrapping (up to 30001). Jobs are taken oldest
// first: in the order the counter handed their numbers out, which is
// ascending from the counter's current value round to just below it. A
// name in spool/c that is not a decimal number the server writes (no sign,
// no leading zero, 2 to 30001), such as a command file still being written
// under its temporary name, is no job and is left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/delivery/outcome.h"

namespace zeb::site {

inline constexpr std::int32_t kCounterLimit = 30000;

struct SpoolPaths {
  std::string outgoing;    // spool\o
  std::string commands;    // spool\c
  std::string retry;       // spool\retry
  std::string quarantine;  // spool\quarantine
  std::string lock;        // spool\transport.lock
};

struct JobPaths {
  std::string data;
  std::string execute;
  std::string command;
  std::string retryRecord;
};

SpoolPaths SpoolOf(const std::string& winNetDir);
JobPaths JobOf(const SpoolPaths& spool, std::int32_t job);

// The number a spool file's name stands for, within lowest..highest: the
// decimal digits the server writes ("%d": no sign, no leading zero).
std::optional<std::int32_t> NumberOfName(std::string_view name, std::int32_t lowest,
                                         std::int32_t highest);
// The job whose command file has this name, or nothing.
std::optional<std::int32_t> JobOfCommandName(std::string_view name);

// The counter FileId as the server module takes it (1 when missing; taken
// modulo the limit, a negative one as 1).
std::int32_t ReadJobCounter();

// The jobs, sorted oldest first for a counter that now stands at `counter`.
void SortOldestFirst(std::vector<std::int32_t>& jobs, std::int32_t counter);

// Every complete job in the spool, oldest first; EX_TEMPFAIL when spool\c
// cannot be read.
Outcome ListJobs(const SpoolPaths& spool, std::int32_t counter, std::vector<std::int32_t>* jobs);

}  // namespace zeb::site
