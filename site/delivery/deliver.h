// One delivery from start to end: where the site keeps its mail, which
// caller the recipient names (an alias of zeb.ini's [Aliases] too), the message stored under a
// unique name, and the caller's folder record appended. The order is what makes it safe:
//
//   1. settings and recipient      nothing is written before both are known
//   2. message file                written whole, then linked to its name
//   3. folder record               appended under the index lock
//
// A record therefore never names a message file that is not there. When the
// record cannot be written the message file is removed again, so a retry by
// the mail system delivers the message once, not twice. A crash between 2
// and 3 leaves at worst a message file no record names.
#pragma once

#include <optional>
#include <string>

#include "platform/files/files.h"
#include "site/delivery/base_name.h"
#include "site/delivery/outcome.h"
#include "site/delivery/site_paths.h"

namespace zeb::site {

struct DeliveryRequest {
  SiteOverrides overrides;
  std::string recipient;
  // The site's users, one id at the start of a line (recipient.h); without
  // it, bbsd's user database beside zeb.ini stands for them, and where there
  // is none the register.
  std::optional<std::string> usersFile;
};

// Delivers the message read from `input` to its end.
Outcome Deliver(const DeliveryRequest& request, FileHandle input, const BaseNameSource& names);

}  // namespace zeb::site
