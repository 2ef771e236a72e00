// The result of each step of a delivery: success, or the exit code the
// site's mail system acts on (<sysexits.h>) with one line saying why.
//
//   EX_OK        delivered
//   EX_USAGE     the command line is wrong
//   EX_DATAERR   the message is empty
//   EX_NOUSER    the recipient names no caller
//   EX_IOERR     the disk itself failing (EIO) while the message was read
//                or written: the mail system should retry later (sendmail
//                and Exim do), and the sysop look at the disk
//   EX_TEMPFAIL  anything else the mail system should retry later:
//                settings not made yet, the mail directory or the register
//                missing or busy, the disk full, a file system or
//                directory that is read-only, any other failing read or
//                write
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

// A failed read or write of the delivery: EX_IOERR for an I/O error, else
// EX_TEMPFAIL, with its SystemReason.
Outcome SystemFailure(const std::string& what, const std::string& path);

// The outcomes after which the mail is to be tried again.
inline bool IsTemporary(int exitCode) {
  return exitCode == EX_TEMPFAIL || exitCode == EX_IOERR;
}

}  // namespace zeb::site
