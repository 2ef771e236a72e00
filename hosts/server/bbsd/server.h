// bbsd serve: the listening socket, every caller's connection on one event
// loop, and the orderly end on SIGTERM or SIGINT (every session ended with
// PLUGDESTROY and its caller told, then exit 0).
#pragma once

#include <optional>
#include <string>

#include "hosts/server/bbsd/site_layout.h"

namespace zeb::bbsd {

struct ServeOptions {
  SiteLayout site;
  std::optional<std::string> listen;  // overrides the site's Listen
  bool logToStderr = true;
};

// Runs until a signal ends it; the exit code (0, or 1 when the site cannot
// be served, with the reason on stderr and in the log).
int Serve(const ServeOptions& options);

}  // namespace zeb::bbsd
