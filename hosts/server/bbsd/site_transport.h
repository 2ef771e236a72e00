// The site's transport inside bbsd serve: the transport library's watch
// loop (site/transport/spool_watch.h) on a thread of its own, started with
// serving and stopped before serve returns. A posting's job leaves the
// spool moments after the posting (the loop wakes on each new command file
// in spool/c, at each retry time and once a minute), and the event loop
// never waits for a hand-off. zeb.ini is read from ZEB_PROFILE_DIR, which
// serve sets before the thread starts.
//
// Its lines go to the host log as "transport: job N: ...". HostLog::Line
// is safe to call from this thread: the log's descriptor and its stderr
// mirror are set before the thread starts and never changed afterwards,
// and each line goes out in one write(2) of the whole line (O_APPEND), so
// the two threads' lines never run into each other. The thread blocks the
// signals serve handles, so SIGTERM and SIGINT reach the event loop.
#pragma once

#include <memory>
#include <thread>

#include "hosts/server/bbsd/host_log.h"
#include "site/transport/stop_flag.h"

namespace zeb::bbsd {

class SiteTransport {
 public:
  explicit SiteTransport(HostLog& log) : log_(log) {}
  ~SiteTransport() { Stop(); }
  SiteTransport(const SiteTransport&) = delete;
  SiteTransport& operator=(const SiteTransport&) = delete;

  void Start();
  // Asks the loop to stop and waits for it: a pass ends before its next
  // job, a program still running is killed and its job kept for later.
  void Stop();

 private:
  HostLog& log_;
  std::unique_ptr<site::StopFlag> stop_;
  std::thread thread_;
};

}  // namespace zeb::bbsd
