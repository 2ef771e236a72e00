// Delivery outcomes; see outcome.h.
#include "site/delivery/outcome.h"

#include <cerrno>
#include <cstring>

namespace zeb::site {

std::string SystemReason(const std::string& what, const std::string& path) {
  // errno is saved first, because building the strings below may allocate and change it, and the
  // reason would then name another cause.
  const int cause = errno;
  return what + " " + path + ": " + std::strerror(cause);
}

Outcome SystemFailure(const std::string& what, const std::string& path) {
  return Failure(EX_TEMPFAIL, SystemReason(what, path));
}

}  // namespace zeb::site
