// The retry record of a job that failed for the time being: spool\retry\N,
// written by the transport alone, under the spool lock, and replaced whole
// (temporary name, flush, rename). Four lines and one more for each
// recipient already dealt with, each ending in LF:
//
//   line  form               meaning
//   1     "first <seconds>"  Unix time of the job's first failed try
//   2     "tries <count>"    failed tries so far, at least 1
//   3     "next <seconds>"   Unix time before which it is not tried again
//   4     "reason <text>"    why the last try failed, one line
//   5...  "done <address>"   a recipient of the job that was handed on (or
//                            returned to the sender) by an earlier try, and
//                            is not tried again
//
// A job is tried again after RetryDelay, and after each further failure
// twice as long as before, up to RetryDelayLimit; GiveUpAfter after its
// first failure it is given up. The record goes with its job; a record
// whose job is gone (a crash between the two) is removed by the next pass.
// A record that cannot be read as above counts as none (the job is tried
// at once, and its first failure counts from then).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zeb::site {

using WallClock = std::chrono::system_clock;
using WallTime = std::chrono::time_point<WallClock, std::chrono::seconds>;

struct RetryRecord {
  WallTime first;
  int tries = 0;
  WallTime next;
  std::string reason;
  std::vector<std::string> done;
};

std::optional<RetryRecord> ReadRetryRecord(const std::string& path);
// False (errno set) when the record could not be written whole.
bool WriteRetryRecord(const std::string& path, const RetryRecord& record);

// How long to wait after the job's `tries`-th failure.
std::chrono::seconds RetryDelay(int tries, std::chrono::seconds first, std::chrono::seconds limit);

}  // namespace zeb::site
