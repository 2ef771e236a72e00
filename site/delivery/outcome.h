// The result of each step of a delivery: success, or the exit code the
// site's mail system acts on (<sysexits.h>) with one line saying why.
//
//   EX_OK        delivered
//   EX_USAGE     the command line is wrong
//   EX_DATAERR   the message is empty
//   EX_NOUSER    the recipient names no caller
//   EX_TEMPFAIL  anything the mail system should retry later: settings not
//                made yet, the mail directory or the register missing or
//                busy, a read or write failing, the disk full
//
// Every step of the delivery reports through an Outcome and nothing else;
// the reason names the operation, the path and the cause, for the one line
// the program writes on stderr.
#pragma once

#include <sysexits.h>

#include <string>
#include <utility>

namespace zeb::site {

struct Outcome {
  int exitCode = EX_OK;
  std::string reason;  // empty on success

  bool ok() const { return exitCode == EX_OK; }
};

inline Outcome Success() {
  return {};
}

inline Outcome Failure(int exitCode, std::string reason) {
  return {exitCode, std::move(reason)};
}

// "<what> <path>: <strerror(errno)>", for a failed system call.
std::string SystemReason(const std::string& what, const std::string& path);

}  // namespace zeb::site
