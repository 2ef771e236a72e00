// The command line of zebdeliver:
//
//   zebdeliver [--tree DIR] [--user NAME] [--] RECIPIENT
//
// --tree and --user stand in for the WinNetDir and UserName settings (also
// written --tree=DIR, --user=NAME); "--" ends the options, so a recipient
// may start with '-'. Anything else (an unknown option, an option without
// its value, no recipient or more than one) is EX_USAGE.
#pragma once

#include "site/delivery/deliver.h"
#include "site/delivery/outcome.h"

namespace zeb::site {

inline constexpr char kUsage[] = "usage: zebdeliver [--tree DIR] [--user NAME] RECIPIENT";

Outcome ParseCommandLine(int argc, const char* const* argv, DeliveryRequest* request);

}  // namespace zeb::site
