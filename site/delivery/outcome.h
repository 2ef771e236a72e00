// The result of each step of a delivery: success, or the exit code the
// site's mail system acts on (<sysexits.h>) with one line saying why.
//
//   EX_OK        delivered
//   EX_USAGE     the command line is wrong
//   EX_DATAERR   the message is empty
//   EX_NOUSER    the recipient names no caller
//   EX_TEMPFAIL  anything the mail system should retry later: settings
//                not made yet, the mail directory or the register missing
//                or busy, the disk full, a file system or directory that is
//                read-only, any other failing read or write, and the disk
//                itself failing (EIO), whose reason says "Input/output
//                error" so that the sysop looks at the disk
//
// An I/O error is EX_TEMPFAIL and not EX_IOERR (74) because the mail
// systems in front read 74 as final: Exim's pipe transport and Postfix's
// pipe(8) keep a message only for 73 and 75 by default, and bounce it for
// any other code. A failing disk is the site's trouble, not the sender's.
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

// A failed read or write of the delivery: EX_TEMPFAIL with its
// SystemReason, whatever errno says (an I/O error included).
Outcome SystemFailure(const std::string& what, const std::string& path);

// The outcomes after which the mail is to be tried again. EX_IOERR is
// taken too, as the delivery of earlier versions reported a failing disk.
inline bool IsTemporary(int exitCode) {
  return exitCode == EX_TEMPFAIL || exitCode == EX_IOERR;
}

}  // namespace zeb::site
