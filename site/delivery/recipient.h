// Which caller a recipient names. The site's mail system hands the delivery
// the recipient as the caller is addressed from outside, in one of four
// forms, tried in this order:
//
//   zebNNNNN   the caller's folder name ("zeb" in any case, at least five
//              digits): the digits are the user id. It is also the address
//              of a caller without a NetID of their own.
//   NNN        a decimal user id.
//   ALIAS      a local part of the site's [Aliases] (aliases.h), such as
//              postmaster, in any case: the caller it names.
//   NETID      anything else: a NetID, looked up without regard to case.
//
// The folder-name and user-id forms come first so that no NetID or alias
// can take mail addressed to another caller's folder; an alias comes before
// the NetIDs, so that no caller's NetID takes the site's postmaster mail.
// An address "local@domain" (also in angle brackets) stands for its local
// part.
//
// Who the site's users are, and which NetID each holds, is read from the
// best source the site has:
//
//   the user list   when the delivery is given one (--users): a file in
//                   which each line that starts with a decimal number
//                   (blanks before it allowed) names that user id, so
//                   "bbsd user list DIR > FILE" writes one; it names the
//                   users of the first two forms. A list that cannot be
//                   read is EX_TEMPFAIL.
//   users.db        bbsd's user database beside zeb.ini (user_database.h):
//                   the users and their NetIDs as they stand now, so a
//                   caller added is reachable at once, a NetID changed by
//                   the sysop counts at once and a removed caller is
//                   nobody. It also gives an alias's handle its caller.
//   netid.dat       the server module's NetID register, for a site without
//                   users.db: record k holds user id k, and the first
//                   record whose NetID equals the recipient names the user;
//                   an id past its end is nobody. Before the first caller's
//                   session there is no register; then a user id cannot be
//                   checked and goes through.
//
// A user id named by the first two forms must be one of the site's users,
// else it is EX_NOUSER, so that no mail lands in a folder nobody reads.
// The register is read under a shared lock, so that a register the server
// module is rebuilding or changing is never read half-written: a lock that
// does not come free within a short wait is EX_TEMPFAIL, as is a missing or
// unreadable register, and a user database that cannot be read. A
// recipient that is empty or not a plain file name, a negative or
// out-of-range user id, a NetID no user holds and an alias whose caller is
// not there are EX_NOUSER.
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
  std::string registerPath;                 // the site's netid.dat
  std::optional<std::string> usersFile;     // the site's user list, when it gives one
  std::optional<std::string> userDatabase;  // bbsd's users.db, when the site has one
  std::optional<std::string> settings;      // the profile file of the site's [Aliases]
};

// Resolves the recipient into *userId.
Outcome ResolveRecipient(std::string_view recipient, const SiteUsers& users, std::int32_t* userId);

}  // namespace zeb::site
