// The command line of zebdeliver:
//
//   zebdeliver [--tree DIR] [--user NAME] [--users FILE] [--] RECIPIENT
//   zebdeliver --help | --version
//
// --tree and --user stand in for the WinNetDir and UserName settings, --users
// names the site's user list (recipient.h); each is also written --opt=VALUE.
// "--" ends the options, so a recipient may start with '-'. Anything else
// (an unknown option, an option without its value, no recipient or more than
// one) is EX_USAGE.
#pragma once

#include "site/delivery/deliver.h"
#include "site/delivery/outcome.h"

namespace zeb::site {

inline constexpr char kUsage[] =
    "usage: zebdeliver [--tree DIR] [--user NAME] [--users FILE] RECIPIENT";

// What the command line asks for: a delivery, or the help or the version.
enum class Asked { Delivery, Help, Version };

Outcome ParseCommandLine(int argc, const char* const* argv, DeliveryRequest* request, Asked* asked);

}  // namespace zeb::site
