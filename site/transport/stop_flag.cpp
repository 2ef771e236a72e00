// The request to stop; see stop_flag.h.
#include "site/transport/stop_flag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zeb::site {

static_assert(std::atomic<bool>::is_always_lock_free, "Request runs in signal handlers");

StopFlag::StopFlag() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopFlag::~StopFlag() {
  if (fd_ >= 0) ::close(fd_);
}

void StopFlag::Request() {
  // Stored before the eventfd is written, so a loop that poll wakes already finds requested()
  // true; the flag alone carries the request when there is no descriptor.
  requested_.store(true);
  const std::uint64_t one = 1;
  if (fd_ >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
  }
}

}  // namespace zeb::site
