// The site's aliases: section [Aliases] of zeb.ini maps a local part to the
// caller who takes its mail,
//
//   [Aliases]
//   postmaster=sysop
//   abuse=sysop
//
// each key a local part (compared without regard to case, as RFC 5321 has
// postmaster compared), each value the caller: his handle in the site's
// user database, else a folder name, user id or NetID as a recipient names
// one (recipient.h). `bbsd init` writes postmaster, sysop, root, abuse and
// mailer-daemon, each naming the sysop. An alias names a caller, never
// another alias, so no lookup goes round in circles.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeb::site {

inline constexpr char kAliasesSection[] = "Aliases";

// The caller the local part is an alias of in the profile file `settings`
// (a name as the profile functions take it), or nothing when it is none.
std::optional<std::string> AliasTarget(const std::string& settings, std::string_view localPart);

}  // namespace zeb::site
