// The settings a new site is made with: every key of the server module's
// section [ZEBOV!] filled in (so its first caller is not refused for a
// NotSetYet), the host's section [Bbsd] (site_layout.h), the transport's
// section [Transport] whole (site/transport/transport_settings.h: the way
// chosen, its program or neighbour, every other key at its default), and
// the delivery's [Aliases] (site/delivery/aliases.h): postmaster, sysop,
// root, abuse and mailer-daemon, each naming the sysop's handle. The rules
// here keep each value to what the server module, the transport and the
// caller's side can use: the module cuts its texts to 79 characters and
// takes the first five of LocalSite as a file-name prefix, the BBS name is
// the CN of the site's certificate, the transport starts its programs by
// absolute path and hands mail to a neighbour by its UUCP name.
#pragma once

#include <string>
#include <string_view>

#include "hosts/server/bbsd/site_layout.h"

namespace zeb::bbsd {

inline constexpr std::size_t kMaxSettingText = 79;  // the module's 80-byte fields
inline constexpr std::size_t kMaxUucpName = 31;
inline constexpr std::size_t kSiteCodeLength = 11;

// The local parts init makes aliases of the sysop: RFC 5321 requires
// postmaster, RFC 2142 abuse; root and mailer-daemon are where programs
// and replies to failure notices send.
inline constexpr const char* kSysopAliases[] = {"postmaster", "sysop", "root", "abuse",
                                                "mailer-daemon"};

// How the transport hands on mail for other domains ([Transport]).
struct TransportChoice {
  std::string method = "local";  // Method: local, sendmail or uux
  std::string sendmail;          // Sendmail; empty: the transport's default
  std::string uux;               // Uux; empty: the transport's default
  std::string neighbour;         // Neighbour; uux needs one
};

struct SiteSettings {
  std::string localSite = "zebbbs";      // LocalSite, the site's UUCP name
  std::string domainName = "localhost";  // DomainName, the callers' mail domain
  std::string bbsName = "ZEB BBS";       // BBSName
  std::string listen = kDefaultListen;   // [Bbsd] Listen
  std::string sysop = "sysop";           // the sysop's handle, which [Aliases] names
  TransportChoice transport;
};

// A UUCP name: 1 to 31 letters, digits and '-'.
bool IsUucpName(std::string_view name);
// A DNS name: labels of letters, digits and '-' (not at either end of a
// label), joined by '.'; at most 79 characters.
bool IsDomainName(std::string_view name);
// 1 to 64 printable ASCII characters without blanks at either end.
bool IsBbsName(std::string_view name);
// A UUCP neighbour as the transport takes one: 1 to 79 letters, digits,
// '-', '_' and '.', not starting with '-'.
bool IsNeighbourName(std::string_view name);

// The transport's programs, filled in with its defaults where not chosen.
std::string SendmailProgram(const TransportChoice& transport);
std::string UuxProgram(const TransportChoice& transport);

// What is wrong with the settings, as a sentence a sysop can act on, or
// empty when nothing is.
std::string SettingsProblem(const SiteSettings& settings);

// Writes zeb.ini at `path` (a new file) with every key of its sections.
// winNetDir is the absolute path the UUCP tree will have when the site is
// in place; siteCode the installation's 11-character code.
bool WriteSiteSettings(const std::string& path, const SiteSettings& settings,
                       const std::string& winNetDir, const std::string& siteCode,
                       std::string* error);

}  // namespace zeb::bbsd
