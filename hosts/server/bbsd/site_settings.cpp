// The settings a new site is made with; see site_settings.h.
#include "hosts/server/bbsd/site_settings.h"

#include <unistd.h>

#include <algorithm>

#include "hosts/server/bbsd/host_settings.h"
#include "hosts/server/bbsd/site_files.h"
#include "hosts/server/bbsd/tls_identity.h"
#include "platform/profile/profile.h"

namespace zeb::bbsd {
namespace {

// Checks the values a sysop gives for a new site and writes them to zeb.ini. SettingsProblem runs
// each field through its own rule and returns the first complaint; WriteSiteSettings does no
// checking itself, so it relies on that call having come back empty. Both sections go into the
// same file, the module's first.
constexpr char kModuleSection[] = "ZEBOV!";

// Plain ranges, unlike isalnum, do not depend on the locale and accept no byte outside ASCII.
bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsLabel(std::string_view label) {
  // The emptiness test must come first, because front and back are undefined on an empty view.
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

}  // namespace

bool IsUucpName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxUucpName &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

bool IsDomainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxSettingText) return false;
  while (true) {
    const std::size_t dot = name.find('.');
    // Without a dot, substr takes the whole rest as the last label. For "bbs..org" the second
    // round sees ".org" and an empty label, and for "bbs.org." the last round sees an empty rest;
    // both are refused.
    if (!IsLabel(name.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

bool IsBbsName(std::string_view name) {
  // Bytes from 0x80 up are refused whether char is signed (below 0x20) or unsigned (above 0x7E).
  return !name.empty() && name.size() <= kMaxCommonName && name.front() != ' ' &&
         name.back() != ' ' &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

std::string SettingsProblem(const SiteSettings& settings) {
  if (!IsUucpName(settings.localSite)) {
    return "--site " + settings.localSite + ": a UUCP site name is 1 to 31 letters, digits and '-'";
  }
  if (!IsDomainName(settings.domainName)) {
    return "--domain " + settings.domainName +
           ": a mail domain is a DNS name such as bbs.example.org (at most 79 characters)";
  }
  if (!IsBbsName(settings.bbsName)) {
    return "--name " + settings.bbsName +
           ": a BBS name is 1 to 64 printable ASCII characters without blanks at either end";
  }
  if (!ParseListen(settings.listen)) {
    return "--listen " + settings.listen +
           ": give an IP address and port such as 127.0.0.1:2323 or [::1]:2323";
  }
  return {};
}

bool WriteSiteSettings(const std::string& path, const SiteSettings& settings,
                       const std::string& winNetDir, const std::string& siteCode,
                       std::string* error) {
  const std::pair<const char*, std::string> moduleKeys[] = {
      {"UserName", kDefaultUserName},
      {"LocalSite", settings.localSite},
      {"DomainName", settings.domainName},
      {"BBSName", settings.bbsName},
      {"Attachment", "Yes"},
      {"ZEBTag", "Yes"},
      {"ZEBTagString", "ZEB Mail"},
      {"WinNetDir", winNetDir},
      {"MailCost", "0"},
      {"NewsCost", "0"},
  };
  const std::pair<const char*, std::string> hostKeys[] = {
      {"SiteCode", siteCode},
      {"Listen", settings.listen},
      {"LoginDelay", std::to_string(kDefaultLoginDelayMs)},
      {"HandshakeTimeout", std::to_string(kDefaultHandshakeTimeoutS)},
  };
  // Generic over the key list, because the two arrays differ in length and so in type. Writing
  // stops at the first key that fails, and the host section is then not begun.
  const auto writeAll = [&](const char* section, const auto& keys) {
    return std::all_of(std::begin(keys), std::end(keys), [&](const auto& key) {
      return ProfileWriteText(section, key.first, key.second.c_str(), path.c_str());
    });
  };
  const bool written = writeAll(kModuleSection, moduleKeys) && writeAll(kHostSection, hostKeys);
  // Must stay ahead of the unlink, which may overwrite the errno that PathError reads.
  if (!written) *error = PathError(path);
  unlink((path + ".lock").c_str());  // no other writer knows this file yet
  return written;
}

}  // namespace zeb::bbsd
