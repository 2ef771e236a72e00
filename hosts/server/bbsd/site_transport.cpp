// The site's transport inside bbsd serve; see site_transport.h.
#include "hosts/server/bbsd/site_transport.h"

#include <signal.h>

#include <string>

#include "site/transport/spool_watch.h"

namespace zeb::bbsd {

// Runs the spool watch on at most one thread: Start creates the stop flag before the thread that
// reads it, Stop requests and joins, and repeating either call has no effect until the other has
// run.
void SiteTransport::Start() {
  if (thread_.joinable()) return;
  stop_ = std::make_unique<site::StopFlag>();
  thread_ = std::thread([this] {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    log_.Line("transport: started");
    site::WatchSpool({}, *stop_,
                     [this](const std::string& line) { log_.Line("transport: " + line); });
    log_.Line("transport: stopped");
  });
}

void SiteTransport::Stop() {
  if (!thread_.joinable()) return;
  stop_->Request();
  thread_.join();
}

}  // namespace zeb::bbsd
