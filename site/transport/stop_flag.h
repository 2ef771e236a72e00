// The request to stop, from a signal handler or another thread to the
// transport's loop: a flag for quick checks between jobs and an eventfd
// that poll(2) waits on beside the spool watch and a running program.
// Request is async-signal-safe; the flag is never reset.
#pragma once

#include <atomic>

namespace zeb::site {

class StopFlag {
 public:
  StopFlag();
  ~StopFlag();
  StopFlag(const StopFlag&) = delete;
  StopFlag& operator=(const StopFlag&) = delete;

  void Request();
  bool requested() const { return requested_.load(); }
  // Readable once a stop was requested.
  int fd() const { return fd_; }

 private:
  std::atomic<bool> requested_{false};
  int fd_ = -1;
};

}  // namespace zeb::site
