// Where the delivery files a caller's mail: the UUCP tree and the account
// below usr that the server module's settings name, and the paths formed
// from them in the system's own formats.
//
//   setting     zeb.ini, section "ZEBOV!"   override
//   WinNetDir   root of the UUCP tree        --tree DIR
//   UserName    account below usr            --user NAME
//
//   mail directory  "%s\usr\%s\mail"         WinNetDir, UserName
//   folder index    "%s\usr\%s\zeb%05ld.fld" WinNetDir, UserName, user id
//   NetID register  "%s\netid.dat"           WinNetDir
//
// zeb.ini is found the way the server module finds it (ZEB_PROFILE_DIR,
// else the working directory) and only read, never written. A zeb.ini that
// is missing or cannot be read, when a setting must come from it, fails
// with EX_TEMPFAIL and names its path and the reason. A setting that
// is missing, empty or "NotSetYet" (in any case) is not made yet: the
// delivery fails with EX_TEMPFAIL so the mail waits until the sysop has set
// up the site. So does a value longer than the server module keeps (79
// characters), since the server would look for the mail somewhere else, and
// a UserName that is not a plain file name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "site/delivery/outcome.h"

namespace zeb::site {

inline constexpr char kSettingsFile[] = "zeb.ini";
inline constexpr char kSettingsSection[] = "ZEBOV!";
inline constexpr std::size_t kMaxSettingLength = 79;

struct SitePaths {
  std::string winNetDir;
  std::string userName;
};

struct SiteOverrides {
  std::optional<std::string> tree;
  std::optional<std::string> user;
};

// The tree and account, each from its override when given, else from zeb.ini.
Outcome ReadSitePaths(const SiteOverrides& overrides, SitePaths* out);

// The paths in the system's form (backslashes); the zeb file functions and
// NativePath make them native.
std::string MailDirectory(const SitePaths& site);
std::string FolderIndexPath(const SitePaths& site, std::int32_t userId);
std::string RegisterPath(const SitePaths& site);

}  // namespace zeb::site
