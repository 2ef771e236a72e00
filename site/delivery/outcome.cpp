// Delivery outcomes; see outcome.h.
#include "site/delivery/outcome.h"

#include <cerrno>
#include <cstring>

namespace zeb::site {

// Turns errno into the reason and exit code of a failed step, so callers must come here before
// another call changes errno.
std::string SystemReason(const std::string& what, const std::string& path) {
  const int cause = errno;
  return what + " " + path + ": " + std::strerror(cause);
}

Outcome SystemFailure(const std::string& what, const std::string& path) {
  const int code = errno == EIO ? EX_IOERR : EX_TEMPFAIL;
  return Failure(code, SystemReason(what, path));
}

}  // namespace zeb::site
