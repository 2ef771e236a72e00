// Reading one job; see job_reader.h.
#include "site/transport/job_reader.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"
#include "site/transport/atomic_file.h"

namespace zeb::site {
namespace {

// The file's text, at most one byte more than any job file has.
Outcome ReadJobFile(const std::string& path, const char* what, std::string* text) {
  if (ReadWholeSmallFile(path, kMaxJobFileSize, text)) return Success();
  // errno still belongs to the failed read here. A missing file is final for the job, while other
  // errors may pass and are tried again.
  if (errno == ENOENT) return Failure(EX_DATAERR, std::string("its ") + what + " is missing");
  return Failure(EX_TEMPFAIL, SystemReason("read", NativePath(path)));
}

// Looks at the file's kind and size without opening it; a directory or a pipe is refused, as is a
// file of zero bytes.
Outcome CheckDataFile(const std::string& path) {
  const std::string native = NativePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) {
    if (errno == ENOENT) return Failure(EX_DATAERR, "its data file is missing");
    return Failure(EX_TEMPFAIL, SystemReason("stat", native));
  }
  if (!S_ISREG(st.st_mode)) return Failure(EX_DATAERR, "its data file is not a plain file");
  if (st.st_size == 0) return Failure(EX_DATAERR, "its data file is empty");
  return Success();
}

}  // namespace

Outcome ReadJob(const SpoolPaths& spool, std::int32_t number, Job* job) {
  // Number and paths are set before anything can fail, so the caller has them for a refused job
  // too.
  job->number = number;
  job->paths = JobOf(spool, number);
  std::string execute;
  std::string command;
  if (Outcome read = ReadJobFile(job->paths.execute, "execute file", &execute); !read.ok()) {
    return read;
  }
  // Both files are read before either is judged, so a passing read error on the command file means
  // a retry even if the execute file is bad.
  if (Outcome read = ReadJobFile(job->paths.command, "command file", &command); !read.ok()) {
    return read;
  }
  if (std::string problem = ParseExecuteFile(execute, number, &job->execute); !problem.empty()) {
    return Failure(EX_DATAERR, problem);
  }
  // Must follow the execute file's parser, which fills in the NetID and site that the expected
  // command file is built from.
  if (std::string problem = CheckCommandFile(command, number, job->execute); !problem.empty()) {
    return Failure(EX_DATAERR, problem);
  }
  return CheckDataFile(job->paths.data);
}

}  // namespace zeb::site
