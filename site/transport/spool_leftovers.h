// What a crash leaves in the spool besides whole jobs, tidied at the end of
// every pass, under the spool lock:
//
// - Files of spool\o that no command file claims (N is job N's data file,
//   claimed by c\N+2, or job N-1's execute file, claimed by c\N+1) and that
//   are kOrphanAge old: the rest of a job whose command file a transport
//   removed before it stopped, or of a posting that never finished. Nobody
//   can say whether they went, so they are set aside (quarantine.h), a data
//   file and its execute file together, with one log line.
// - Retry records whose job has gone (a transport stopped between removing
//   a job and its record), and a record's temporaries: removed.
#pragma once

#include <chrono>

#include "site/transport/retry_record.h"
#include "site/transport/spool_jobs.h"
#include "site/transport/spool_pass.h"

namespace zeb::site {

// The server module writes a job's three files within moments.
inline constexpr std::chrono::hours kOrphanAge{1};

// How many were set aside.
int SetAsideOrphans(const SpoolPaths& spool, WallTime now, const TransportLog& log);
void RemoveStaleRetryRecords(const SpoolPaths& spool);

}  // namespace zeb::site
