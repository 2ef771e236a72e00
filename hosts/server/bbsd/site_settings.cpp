// The settings a new site is made with; see site_settings.h.
#include "hosts/server/bbsd/site_settings.h"

#include <algorithm>
#include <vector>

#include "hosts/server/bbsd/host_settings.h"
#include "hosts/server/bbsd/site_files.h"
#include "hosts/server/bbsd/tls_identity.h"
#include "hosts/server/bbsd/user_db.h"
#include "site/delivery/aliases.h"
#include "site/transport/transport_settings.h"

namespace zeb::bbsd {
namespace {

constexpr char kModuleSection[] = "ZEBOV!";

// ASCII only and independent of the locale, unlike std::isalnum; a byte of a UTF-8 letter does not
// pass.
bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The test for an empty label comes first because front() and back() need a character. It also
// refuses "a..b" and a name that ends in a dot, both of which yield an empty label in
// IsDomainName.
bool IsLabel(std::string_view label) {
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

// The transport's own defaults, so that a site made here reads as one
// whose [Transport] was never written.
const site::TransportSettings kTransportDefaults;

// Only the value is owned. The name is a bare pointer, so it must be a literal or a constant that
// outlives the key.
struct Key {
  const char* name;
  std::string value;
};

struct Section {
  const char* name;
  std::vector<Key> keys;
};

// A section as the profile functions write it (platform/profile/profile.h):
// its header, then one key=value line per key, each ending in CR LF.
std::string ProfileText(const Section& section) {
  std::string text = std::string("[") + section.name + "]\r\n";
  for (const Key& key : section.keys) text += std::string(key.name) + "=" + key.value + "\r\n";
  return text;
}

std::string Seconds(std::chrono::seconds seconds) {
  return std::to_string(seconds.count());
}

// Checks the method first, then options that do not belong to it, then the programs and last the
// neighbour. An option given for another method is refused, not ignored, so that a forgotten
// --transport is noticed.
std::string TransportProblem(const TransportChoice& transport) {
  const bool sendmail = transport.method == "sendmail";
  const bool uux = transport.method == "uux";
  if (!sendmail && !uux && transport.method != "local") {
    return "--transport " + transport.method + ": the transport is local, sendmail or uux";
  }
  if (!transport.sendmail.empty() && !sendmail) return "--sendmail is for --transport sendmail";
  if ((!transport.uux.empty() || !transport.neighbour.empty()) && !uux) {
    return "--uux and --neighbour are for --transport uux";
  }
  // Both programs are checked whatever the method, because WriteSiteSettings writes both. The one
  // not chosen is the transport's default by now, as the tests above let no other value through.
  for (const auto& [option, program] :
       {std::pair{"--sendmail", SendmailProgram(transport)}, {"--uux", UuxProgram(transport)}}) {
    const bool control = std::any_of(program.begin(), program.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (program.front() != '/' || program.size() > kMaxSettingText || control) {
      return std::string(option) + " " + program +
             ": give the program's absolute path (at most 79 characters)";
    }
  }
  // Only uux needs a neighbour; for the other methods it is known to be empty here and is written
  // as an empty key.
  if (uux && !IsNeighbourName(transport.neighbour)) {
    return transport.neighbour.empty()
               ? "--transport uux needs --neighbour SYSTEM, the UUCP system that takes the mail"
               : "--neighbour " + transport.neighbour +
                     ": a UUCP system name is letters, digits, '-', '_' and '.'";
  }
  return {};
}

}  // namespace

bool IsUucpName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxUucpName &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

bool IsDomainName(std::string_view name) {
  if (name.empty() || name.size() > kMaxSettingText) return false;
  // Takes one label a round: bbs.example.org gives "bbs", "example" and "org". With no dot left,
  // find returns npos, substr takes the rest and the name is done. A single label such as
  // localhost passes too.
  while (true) {
    const std::size_t dot = name.find('.');
    if (!IsLabel(name.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    name.remove_prefix(dot + 1);
  }
}

// Blanks inside the name are fine, as in "ZEB BBS". The upper limit is that of the certificate's
// CN, for which MakeTlsIdentity is given this name.
bool IsBbsName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxCommonName && name.front() != ' ' &&
         name.back() != ' ' &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Looser than a domain name: '_' is allowed, and dots may stand anywhere, so "hub..x" passes here
// and fails in IsDomainName.
bool IsNeighbourName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxSettingText && name.front() != '-' &&
         std::all_of(name.begin(), name.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-' || c == '_' || c == '.'; });
}

// TransportProblem and WriteSiteSettings both go through this function and UuxProgram, so the path
// that was checked is the path that is written.
std::string SendmailProgram(const TransportChoice& transport) {
  return transport.sendmail.empty() ? kTransportDefaults.sendmail : transport.sendmail;
}

std::string UuxProgram(const TransportChoice& transport) {
  return transport.uux.empty() ? kTransportDefaults.uux : transport.uux;
}

// Returns the first problem found, worded with the option to correct. WriteSiteSettings checks
// nothing itself, so this has to run first, as InitSite does before it makes anything.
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
  if (!IsValidHandle(settings.sysop)) {
    return "--sysop " + settings.sysop +
           ": a handle is 1 to 24 printable characters without blanks at either end";
  }
  return TransportProblem(settings.transport);
}

bool WriteSiteSettings(const std::string& path, const SiteSettings& settings,
                       const std::string& winNetDir, const std::string& siteCode,
                       std::string* error) {
  const TransportChoice& transport = settings.transport;
  // Every alias gets the sysop's handle as its value. `bbsd user remove` later reads these same
  // keys and keeps the user they name from being removed.
  std::vector<Key> aliases;
  for (const char* alias : kSysopAliases) aliases.push_back({alias, settings.sysop});
  // Keys whose value is a default are written out too, so zeb.ini shows each setting that can be
  // changed. The lists here decide the order of sections and keys in the file.
  const Section sections[] = {
      {kModuleSection,
       {{"UserName", kDefaultUserName},
        {"LocalSite", settings.localSite},
        {"DomainName", settings.domainName},
        {"BBSName", settings.bbsName},
        {"Attachment", "Yes"},
        {"ZEBTag", "Yes"},
        {"ZEBTagString", "ZEB Mail"},
        {"WinNetDir", winNetDir},
        {"MailCost", "0"},
        {"NewsCost", "0"}}},
      {kHostSection,
       {{"SiteCode", siteCode},
        {"Listen", settings.listen},
        {"LoginDelay", std::to_string(kDefaultLoginDelayMs)},
        {"HandshakeTimeout", std::to_string(kDefaultHandshakeTimeoutS)}}},
      {site::kTransportSection,
       {{"Method", transport.method},
        {"Sendmail", SendmailProgram(transport)},
        {"Uux", UuxProgram(transport)},
        {"UuxConfig", kTransportDefaults.uuxConfig},
        {"Neighbour", transport.neighbour},
        {"RetryDelay", Seconds(kTransportDefaults.retryDelay)},
        {"RetryDelayLimit", Seconds(kTransportDefaults.retryDelayLimit)},
        {"GiveUpAfter", Seconds(kTransportDefaults.giveUpAfter)},
        {"Timeout", Seconds(kTransportDefaults.timeout)}}},
      {site::kAliasesSection, aliases},
  };
  // The text is put together whole and written with one call; WriteNewFile makes a new file, so
  // this is for a site being made and not for changing one.
  std::string text;
  for (const Section& section : sections) text += ProfileText(section);
  return WriteNewFile(path, AsBytes(text), kPublicFileMode, error);
}

}  // namespace zeb::bbsd
