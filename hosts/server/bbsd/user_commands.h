// The sysop's commands on the site's users, each on the site in DIR:
//
//   bbsd user add DIR HANDLE [--first F] [--last L] [--netid N] [--balance N]
//                 [--flag F]... [--password-stdin]
//   bbsd user list DIR
//   bbsd user passwd DIR HANDLE [--password-stdin]
//   bbsd user balance DIR HANDLE [N | +N | -N]
//   bbsd user netid DIR HANDLE [NETID | --clear]
//   bbsd user flag DIR HANDLE [+FLAG | -FLAG]...
//   bbsd user remove DIR HANDLE
//
// A handle is found in any letter case. What a command shows goes to
// stdout as plain values (add prints the new user's id, balance the
// balance, netid the NetID, flag the flags), so scripts can take them.
// They work while bbsd serve runs: the database takes both (user_db.h).
// Exit status and messages as command_line.h says; a handle that is not
// there is "bbsd: no user <handle> in <DIR>", exit 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hosts/server/bbsd/command_line.h"
#include "hosts/server/bbsd/password_prompt.h"

namespace zeb::bbsd {

extern const CommandHelp kUserHelp;

// argv[0] is "user", argv[1] the action; its arguments follow.
int RunUser(int argc, char** argv);

// The hash of a new password for `handle`, read from the source; nothing,
// with why in *error, when none was given or hashing failed.
std::optional<std::string> AskNewPasswordHash(PasswordSource source, std::string_view handle,
                                              std::string* error);

}  // namespace zeb::bbsd
