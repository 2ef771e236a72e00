// One job of the spool read whole before anything is done with it: its
// command and execute files through the strict parsers (job_files.h), and
// its data file found, a plain file and not empty. The data file itself is
// not read here; it is handed on as it is.
//
//   EX_OK        the job can be handed on
//   EX_DATAERR   the job is not one to hand on: a file missing, not what
//                the server module writes, an unsafe address; the reason
//                says which (the job goes to quarantine)
//   EX_TEMPFAIL  a file could not be read for another reason (retry)
#pragma once

#include <cstdint>
#include <string>

#include "site/delivery/outcome.h"
#include "site/transport/job_files.h"
#include "site/transport/spool_jobs.h"

namespace zeb::site {

struct Job {
  std::int32_t number = 0;
  JobPaths paths;
  ExecuteFile execute;
};

Outcome ReadJob(const SpoolPaths& spool, std::int32_t number, Job* job);

}  // namespace zeb::site
