// One pass of the transport over the spool: the settings read afresh, the
// spool locked against any other transport, then every complete job, oldest
// first (spool_jobs.h):
//
//   waiting      its retry record says not yet              left as it is
//   unreadable   a file cannot be read just now             left as it is
//   not a job    broken, unsafe or incomplete (job_reader)  set aside
//   handed on    by the Method's way                        its files removed
//   failed       the way refused it for good                a failure notice
//                                                           to its sender,
//                                                           then removed
//   failing      the way says "later"                       a retry record;
//                                                           GiveUpAfter its
//                                                           first failure: a
//                                                           notice, set aside
//
// A job's files are removed only once its hand-off has succeeded, so
// nothing is lost; a crash between a hand-off and the removal hands that
// job on again at the next pass: twice, never none. The command file goes
// first, so a crash part way through the removal leaves no job, at worst
// its two other files; files in spool/o that no command file claims and
// that are an hour old are set aside too (a posting in progress is never
// that old).
// A notice that cannot be delivered for the time being keeps the job for a
// retry; one that cannot be delivered at all (the sender is no caller any
// more) sets the job aside. Every outcome is one line to the log,
// "job N: ...". A stop request ends the pass before the next job (and a
// program still running is killed, its job kept as it was).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "site/delivery/outcome.h"
#include "site/delivery/site_paths.h"
#include "site/transport/retry_record.h"
#include "site/transport/stop_flag.h"

namespace zeb::site {

using TransportLog = std::function<void(const std::string& line)>;

struct PassReport {
  Outcome spool;  // not ok: the pass could not work on the spool (why)
  int handedOn = 0;
  int returned = 0;
  int waiting = 0;
  int setAside = 0;
  std::optional<WallTime> nextTry;  // the earliest retry of a waiting job
  std::string commandDirectory;     // spool/c, native, once the settings were read
};

PassReport RunPass(const SiteOverrides& overrides, WallTime now, const StopFlag& stop,
                   const TransportLog& log);

}  // namespace zeb::site
