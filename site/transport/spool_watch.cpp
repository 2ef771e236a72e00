// The transport's long run; see spool_watch.h.
#include "site/transport/spool_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "site/transport/spool_jobs.h"

namespace zeb::site {
namespace {

using Steady = std::chrono::steady_clock;

constexpr std::uint32_t kEvents = IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR;

WallTime WallNow() {
  return std::chrono::time_point_cast<std::chrono::seconds>(WallClock::now());
}

// The inotify watch on the spool's command directory.
class CommandWatch {
 public:
  CommandWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~CommandWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  CommandWatch(const CommandWatch&) = delete;
  CommandWatch& operator=(const CommandWatch&) = delete;

  int fd() const { return fd_; }

  // Watches `directory` from now on; true when that is a new watch (so
  // what arrived before it was set up needs a pass of its own).
  bool Follow(const std::string& directory) {
    if (fd_ < 0 || directory.empty() || (directory == watched_ && wd_ >= 0)) return false;
    if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);
    wd_ = ::inotify_add_watch(fd_, directory.c_str(), kEvents);
    watched_ = directory;
    return wd_ >= 0;
  }

  // Reads the events there are; true when one of them is a job's command
  // file (or events were lost).
  bool TakeEvents() {
    alignas(inotify_event) char buffer[8192];
    bool job = false;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return job;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_Q_OVERFLOW) != 0 ||
            (event->len > 0 && JobOfCommandName(event->name))) {
          job = true;
        }
        if ((event->mask & IN_IGNORED) != 0) wd_ = -1;  // the directory went away
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  int wd_ = -1;
  std::string watched_;
};

// Until the next pass is due: the rescan, or the earliest retry.
std::chrono::milliseconds UntilNextPass(const PassReport& report) {
  std::chrono::milliseconds wait = kRescanInterval;
  if (report.nextTry) {
    const auto untilRetry = *report.nextTry - WallClock::now();
    wait =
        std::min(wait, std::max(std::chrono::milliseconds(0),
                                std::chrono::duration_cast<std::chrono::milliseconds>(untilRetry)));
  }
  return wait;
}

// Waits for a job, the time or a stop; returns at one of them.
void WaitForWork(CommandWatch& watch, const StopFlag& stop, std::chrono::milliseconds wait) {
  const Steady::time_point deadline = Steady::now() + wait;
  while (!stop.requested()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
    if (left.count() <= 0) return;
    pollfd fds[2] = {{.fd = stop.fd(), .events = POLLIN}, {.fd = watch.fd(), .events = POLLIN}};
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && fds[1].revents != 0 && watch.TakeEvents()) return;
  }
}

}  // namespace

void WatchSpool(const SiteOverrides& overrides, const StopFlag& stop, const TransportLog& log) {
  CommandWatch watch;
  if (watch.fd() < 0)
    log(std::string("cannot watch the spool (inotify): ") + std::strerror(errno) +
        "; looking every minute");
  std::string problem;
  while (!stop.requested()) {
    const PassReport report = RunPass(overrides, WallNow(), stop, log);
    if (!report.spool.ok() && report.spool.reason != problem && !stop.requested()) {
      log("the spool cannot be handled now: " + report.spool.reason);
    }
    problem = report.spool.ok() ? std::string() : report.spool.reason;
    if (watch.Follow(report.commandDirectory)) continue;
    WaitForWork(watch, stop, UntilNextPass(report));
  }
}

}  // namespace zeb::site
