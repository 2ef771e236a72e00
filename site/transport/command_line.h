// The command line of zebtransport:
//
//   zebtransport [--tree DIR] [--user NAME] [--once | --watch]
//   zebtransport --help | --version
//
// --tree and --user stand in for the WinNetDir and UserName settings, as
// for zebdeliver (also written --tree=DIR, --user=NAME). --once (the
// default) hands on what the spool holds and exits; --watch keeps doing so
// until SIGTERM or SIGINT. Anything else is EX_USAGE.
#pragma once

#include "site/delivery/outcome.h"
#include "site/delivery/site_paths.h"

namespace zeb::site {

inline constexpr char kTransportUsage[] =
    "usage: zebtransport [--tree DIR] [--user NAME] [--once | --watch]";

struct TransportRequest {
  SiteOverrides overrides;
  bool watch = false;
  bool help = false;
  bool version = false;
};

Outcome ParseTransportCommandLine(int argc, const char* const* argv, TransportRequest* request);

}  // namespace zeb::site
