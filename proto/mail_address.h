// The addresses a UUCP mail job carries, checked by the one rule that the
// server module applies when it writes a job and the site's transport
// applies again before it hands the job on: the recipient goes to rmail on
// the neighbouring system (and to sendmail or uux here) as one argument,
// the sender is the caller's NetID at the site's domain.
#pragma once

#include <string_view>

namespace zeb::proto {

// A recipient address a job may carry: not empty, not starting with '-',
// and only letters, digits and the characters @ . ! % _ + = , -
// (a To text listing addresses "a@x, b@y" gives "a@x,"). Nothing in such
// an address means anything to a shell or to an option parser.
bool IsSafeAddress(std::string_view address);

// A NetID as the server module keeps it: 1 to 20 ASCII letters, digits,
// '_' or '-'.
bool IsNetIdName(std::string_view name);

}  // namespace zeb::proto
