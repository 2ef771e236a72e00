// Running sendmail or uux for one job, the safe way:
//
// - posix_spawn of the program's absolute path; the arguments go to it as
//   they are, each one argument, and no shell ever sees them;
// - a fixed environment, kProgramEnvironment, whatever the transport's own;
// - standard input the job's data file, opened afresh, from the offset
//   given, so the program reads the message exactly as it lies in the
//   spool from there (and reads it to its end even when the transport dies
//   meanwhile);
// - standard output and error into a pipe, of which the first bytes are
//   kept for the log; every other descriptor closed;
// - every signal at its default and none blocked, in a process group of
//   its own (a Ctrl-C meant for the transport does not reach it; a timeout
//   kills the group).
//
// A program still running after the timeout, or when a stop is requested,
// is killed with SIGKILL.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "site/transport/stop_flag.h"

namespace zeb::site {

inline constexpr const char* kProgramEnvironment[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin",
                                                      "LC_ALL=C"};
inline constexpr std::size_t kKeptOutput = 2048;

struct ProgramEnd {
  enum class How { Exited, Signalled, TimedOut, Stopped, NotStarted };
  How how = How::NotStarted;
  int code = 0;        // exit status, signal number, or errno when not started
  std::string output;  // the first kKeptOutput bytes of its stdout and stderr
};

// arguments[0] is the program's absolute path; input names the data file
// (the system's form), read from byte `from` on.
ProgramEnd RunChildProgram(const std::vector<std::string>& arguments, const std::string& input,
                           std::int64_t from, std::chrono::seconds timeout, const StopFlag& stop);

// "exited with 75", "was killed by signal 9", "ran longer than 600 s", ...
// followed by the first line of its output, if any.
std::string DescribeEnd(const std::string& program, const ProgramEnd& end);

}  // namespace zeb::site
