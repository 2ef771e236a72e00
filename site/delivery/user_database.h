// The callers of a site that bbsd runs, as its user database holds them:
// users.db beside zeb.ini (in the profile directory), the SQLite file that
// `bbsd user ...` and `bbsd serve` keep. The delivery only reads it, so a
// caller is reachable from the moment `bbsd user add` commits him, under
// the NetID `bbsd user netid` gave him last, and nobody's once `bbsd user
// remove` took him away; it never has to wait for the caller's first call.
//
// What is read, of schema version 1 (PRAGMA user_version) and nothing else:
//
//   table user   id        INTEGER  the user id (the folder zeb%05ld)
//                handle    TEXT     the login name, any letter case
//                localnet  TEXT     the NetID, any letter case; '' for none
//
// The file is opened read-only for one lookup at a time. A database that is
// missing where one was named, cannot be opened, is busy past a short wait,
// or is not of this schema is EX_TEMPFAIL, never "no such user": mail waits
// rather than bounces while the site is being mended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "site/delivery/outcome.h"

namespace zeb::site {

inline constexpr char kUserDatabaseFile[] = "users.db";

// The site's users.db when the profile directory holds one.
std::optional<std::string> SiteUserDatabase();

// The id of the user with this id, NetID or handle (both without regard to
// case), or nothing in *userId when no user has it.
Outcome UserWithId(const std::string& database, std::int32_t id,
                   std::optional<std::int32_t>* userId);
Outcome UserWithNetId(const std::string& database, std::string_view netId,
                      std::optional<std::int32_t>* userId);
Outcome UserWithHandle(const std::string& database, std::string_view handle,
                       std::optional<std::int32_t>* userId);

}  // namespace zeb::site
