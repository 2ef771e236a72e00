// Which caller a recipient names. The site's mail system hands the delivery
// the recipient as the caller is addressed from outside, in one of three
// forms, tried in this order:
//
//   zebNNNNN   the caller's folder name ("zeb" in any case, at least five
//              digits): the digits are the user id. It is also the address
//              of a caller without a NetID of their own.
//   NNN        a decimal user id.
//   NETID      anything else: a NetID, looked up without regard to case in
//              the NetID register netid.dat; record k holds user id k, and
//              the first record whose NetID equals the recipient names the
//              user.
//
// The folder-name and user-id forms come first so that no NetID can take
// mail addressed to another caller's folder. An address "local@domain" (also
// in angle brackets) stands for its local part.
//
// A user id named by the first two forms must be one of the site's users,
// else it is EX_NOUSER, so that no mail lands in a folder nobody reads. The
// site's users are its user list when it gives one: a file in which each
// line that starts with a decimal number (blanks before it allowed) names
// that user id, so "bbsd user list DIR > FILE" writes one; a list that
// cannot be read is EX_TEMPFAIL. Without a list the register stands for the
// users, which holds a record for every user id from 0 on that the server
// module has met: an id past its end is nobody. Before the first caller's
// session there is no register; then a user id cannot be checked and goes
// through.
//
// The register is read under a shared lock, so that a register the server
// module is rebuilding or changing is never read half-written: a lock that
// does not come free within a short wait is EX_TEMPFAIL, as is a missing or
// unreadable register. A recipient that is empty or not a plain file name, a
// negative or out-of-range user id, and a NetID no record holds are
// EX_NOUSER.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/delivery/outcome.h"

namespace zeb::site {

// The local part of "local@domain" or "<local@domain>"; a text without '@'
// stands as it is (without its angle brackets).
std::string_view LocalPart(std::string_view address);

struct SiteUsers {
  std::string registerPath;              // the site's netid.dat
  std::optional<std::string> usersFile;  // the site's user list, when it gives one
};

// Resolves the recipient into *userId.
Outcome ResolveRecipient(std::string_view recipient, const SiteUsers& users, std::int32_t* userId);

}  // namespace zeb::site
