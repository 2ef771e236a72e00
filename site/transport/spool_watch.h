// The transport's long run, for `zebtransport --watch` and for bbsd serve:
// a pass (spool_pass.h) at once, and then another whenever a command file
// appears in spool/c (inotify: a job's command file renamed or written
// there; the server module renames it into place), when the earliest
// waiting job's retry time comes, and at least every kRescanInterval, until
// a stop is requested. A pass that cannot work on the spool (settings not
// made yet, no spool) is logged once for each new reason and tried again
// at the next wake; the directory watched follows WinNetDir when the sysop
// changes it.
#pragma once

#include <chrono>

#include "site/delivery/site_paths.h"
#include "site/transport/spool_pass.h"
#include "site/transport/stop_flag.h"

namespace zeb::site {

inline constexpr std::chrono::seconds kRescanInterval{60};

void WatchSpool(const SiteOverrides& overrides, const StopFlag& stop, const TransportLog& log);

}  // namespace zeb::site
