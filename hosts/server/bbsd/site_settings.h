// The settings a new site is made with: every key of the server module's
// section [ZEBOV!] filled in (so its first caller is not refused for a
// NotSetYet), and the host's section [Bbsd] (site_layout.h). The rules
// here keep each value to what the server module and the caller's side can
// use: the module cuts its texts to 79 characters and takes the first five
// of LocalSite as a file-name prefix, and the BBS name is the CN of the
// site's certificate.
#pragma once

#include <string>
#include <string_view>

#include "hosts/server/bbsd/site_layout.h"

namespace zeb::bbsd {

inline constexpr std::size_t kMaxSettingText = 79;  // the module's 80-byte fields
inline constexpr std::size_t kMaxUucpName = 31;
inline constexpr std::size_t kSiteCodeLength = 11;

struct SiteSettings {
  std::string localSite = "zebbbs";      // LocalSite, the site's UUCP name
  std::string domainName = "localhost";  // DomainName, the callers' mail domain
  std::string bbsName = "ZEB BBS";       // BBSName
  std::string listen = kDefaultListen;   // [Bbsd] Listen
};

// A UUCP name: 1 to 31 letters, digits and '-'.
bool IsUucpName(std::string_view name);
// A DNS name: labels of letters, digits and '-' (not at either end of a
// label), joined by '.'; at most 79 characters.
bool IsDomainName(std::string_view name);
// 1 to 64 printable ASCII characters without blanks at either end.
bool IsBbsName(std::string_view name);

// What is wrong with the settings, as a sentence a sysop can act on, or
// empty when nothing is.
std::string SettingsProblem(const SiteSettings& settings);

// Writes zeb.ini at `path` (a new file) with every key of both sections.
// winNetDir is the absolute path the UUCP tree will have when the site is
// in place; siteCode the installation's 11-character code.
bool WriteSiteSettings(const std::string& path, const SiteSettings& settings,
                       const std::string& winNetDir, const std::string& siteCode,
                       std::string* error);

}  // namespace zeb::bbsd
