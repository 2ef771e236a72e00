// One pass of the transport over the spool: the settings read afresh, the
// spool locked against any other transport, then every complete job, oldest
// first (spool_jobs.h):
//
//   waiting      its retry record says not yet              left as it is
//   unreadable   a file cannot be read just now             left as it is
//   not a job    broken, unsafe or incomplete (job_reader)  set aside
//   then, for each recipient of the job:
//   handed on    by the Method's way                        done
//   failed       the way refused it for good                in the failure
//                                                           notice, done
//   failing      the way says "later"                       a retry record
//
// The local way takes the recipients one by one; sendmail and uux take
// them all in one run, but for the addresses the way cannot carry
// (program_way.h), which fail for good before it runs. One failure notice to the sender names every
// recipient that failed for good. When every recipient is done, the job's
// files are removed; while one is failing, the retry record keeps the
// recipients already done, which are never tried again, and GiveUpAfter the
// job's first failure the rest go into a notice and the job is set aside.
//
// A job's files are removed only once its hand-off has succeeded, so
// nothing is lost; a crash between a hand-off and the removal (or the
// retry record) hands that job on again at the next pass: twice, never
// none. The command file goes first, so a crash part way through the
// removal leaves no job, at worst its two other files, which are set aside
// once they are an hour old (spool_leftovers.h). A notice that cannot be
// delivered for the time being keeps its recipients failing; one that
// cannot be delivered at all (the sender is no caller any more) sets the
// job aside. Every outcome is one line to the log, "job N: ...". A stop
// request ends the pass before the next job (and a program still running
// is killed, its job kept as it was).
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
