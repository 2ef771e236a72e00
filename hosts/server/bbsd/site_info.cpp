// What a sysop needs to know about a site; see site_info.h.
#include "hosts/server/bbsd/site_info.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "hosts/link/module_signature.h"
#include "hosts/server/bbsd/host_settings.h"
#include "hosts/server/bbsd/site_files.h"
#include "hosts/server/bbsd/site_init.h"
#include "hosts/server/bbsd/tls_identity.h"
#include "hosts/server/bbsd/user_db.h"
#include "platform/profile/profile.h"
#include "site/delivery/aliases.h"
#include "site/transport/transport_settings.h"

namespace zeb::bbsd {
namespace {

// Gathers the facts about an existing site and prints them for the sysop, and words the transport
// choice for both info and init. RunInfo finds the site and has ReadFacts collect name and value
// pairs from the settings, the certificate, the module key and the user database. Printing starts
// only once the whole list is there, so a failure yields an error and no partial list. The two
// sentence builders at the end work purely on a TransportChoice and read no files.
struct Fact {
  const char* name;
  std::string value;
};

// The text is copied from the local buffer into the returned string. The buffer has room for 1023
// characters and the terminator, which bounds the length of any setting shown.
std::string ReadSetting(const SiteLayout& site, const char* section, const char* key,
                        const char* fallback) {
  char value[1024];
  ProfileReadText(section, key, fallback, value, sizeof value, site.Settings().c_str());
  return value;
}

// [Transport] as the transport reads it, a missing key at its default.
TransportChoice ReadTransportChoice(const SiteLayout& site) {
  // The program paths fall back to the transport's own default settings, so info names the program
  // that the transport itself would use when the key is missing.
  const site::TransportSettings defaults;
  return {
      .method = ReadSetting(site, site::kTransportSection, "Method", "local"),
      .sendmail = ReadSetting(site, site::kTransportSection, "Sendmail", defaults.sendmail.c_str()),
      .uux = ReadSetting(site, site::kTransportSection, "Uux", defaults.uux.c_str()),
      .neighbour = ReadSetting(site, site::kTransportSection, "Neighbour", "")};
}

std::optional<std::string> ModuleKeyFingerprint(const SiteLayout& site, std::string* error) {
  const std::optional<std::vector<std::uint8_t>> bytes =
      ReadWholeFile(site.SigningPublicKey(), error);
  if (!bytes) return std::nullopt;
  link::SigningKey key{};
  // The key is a fixed-size array, so the length must match exactly before the copy: a longer file
  // would write past its end, and a shorter one would leave zero bytes and give a wrong
  // fingerprint.
  if (bytes->size() != key.size()) {
    *error = site.SigningPublicKey() + ": not a key (" + std::to_string(bytes->size()) +
             " bytes, not " + std::to_string(key.size()) + ")";
    return std::nullopt;
  }
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return link::KeyFingerprint(key);
}

// The sysop as [Aliases] postmaster names him, and whether he is a caller.
std::string SysopFact(const SiteLayout& site, UserDb& db) {
  // Trouble with the sysop is reported as the fact's value, not as an error, so the other facts
  // still get printed.
  const std::string sysop = ReadSetting(site, site::kAliasesSection, "postmaster", "");
  if (sysop.empty()) return "none (no postmaster in [Aliases] of zeb.ini: postmaster mail bounces)";
  if (db.FindByHandle(sysop)) return sysop;
  return sysop + " (no such user: postmaster mail bounces)";
}

std::optional<std::vector<Fact>> ReadFacts(const SiteLayout& site, std::string* error) {
  const HostSettings host = ReadHostSettings(site);
  // Each step runs only if the one before it succeeded, so *error keeps the first reason. A
  // non-null db therefore proves that certificate and moduleKey hold values, which the list below
  // relies on.
  const std::optional<std::string> certificate = CertificateFingerprint(site.Certificate(), error);
  const std::optional<std::string> moduleKey =
      certificate ? ModuleKeyFingerprint(site, error) : std::nullopt;
  const std::unique_ptr<UserDb> db = moduleKey ? UserDb::Open(site.UserDatabase(), error) : nullptr;
  if (db == nullptr) return std::nullopt;
  const std::optional<std::vector<std::int32_t>> ids = db->UserIds();
  // UserIds has no error parameter, so its reason is fetched from the database object.
  if (!ids) {
    *error = db->error();
    return std::nullopt;
  }
  // The order here is the order of printing. Names must stay free of blanks, because scripts split
  // each line at the first one, and within the 12 columns RunInfo pads them to.
  return std::vector<Fact>{
      {"Site", site.root},
      {"Name", host.bbsName},
      {"Domain", ReadSetting(site, "ZEBOV!", "DomainName", "")},
      {"Listen", host.listen},
      {"Transport", TransportSummary(ReadTransportChoice(site))},
      {"Certificate", *certificate},
      {"Module-key", *moduleKey},
      {"Callers", std::to_string(ids->size())},
      {"Sysop", SysopFact(site, *db)},
  };
}

}  // namespace

const CommandHelp kInfoHelp = {
    "bbsd info DIR",
    "Prints what callers and the sysop need to know about the site in DIR, one\n"
    "fact a line: its name, mail domain and listen address, how the transport\n"
    "hands on mail for other domains (and its program or neighbour), the SHA-256\n"
    "fingerprint of its TLS certificate and the fingerprint of its module key\n"
    "(what callers' terminals show on the first call), the number of callers and\n"
    "the sysop, whom postmaster's mail reaches.\n",
};

std::string TransportSummary(const TransportChoice& transport) {
  if (transport.method == "sendmail") return "sendmail " + SendmailProgram(transport);
  // An empty neighbour is spelled out, since uux has nowhere to send without one: "uux
  // /usr/bin/uux to (no Neighbour: nothing is handed on)".
  if (transport.method == "uux") {
    return "uux " + UuxProgram(transport) + " to " +
           (transport.neighbour.empty() ? "(no Neighbour: nothing is handed on)"
                                        : transport.neighbour);
  }
  if (transport.method == "local") return "local";
  // Reached when zeb.ini holds some other word. A Method of "smtp" is shown as it stands, followed
  // by the note.
  return transport.method + " (not local, sendmail or uux: nothing is handed on)";
}

// Expects one of the three known methods, and a neighbour when the method is uux. Unlike
// TransportSummary it has no wording for other cases, and whatever is not sendmail or uux gets the
// text for local.
std::string OutsideMailSentence(const TransportChoice& transport, const std::string& domain) {
  if (transport.method == "sendmail") {
    return "Mail for other domains goes to the system's mail server through " +
           SendmailProgram(transport) + " ([Transport] Method=sendmail).";
  }
  if (transport.method == "uux") {
    return "Mail for other domains goes to the UUCP neighbour " + transport.neighbour +
           " through " + UuxProgram(transport) + " ([Transport] Method=uux).";
  }
  return "Mail for other domains than " + domain +
         " comes back to its sender as a failure notice\n"
         "([Transport] Method=local). To send it on, make the site with --transport\n"
         "sendmail (the system's mail server) or --transport uux --neighbour SYSTEM,\n"
         "or set Method and its program in [Transport] of zeb.ini (man bbsd).";
}

int RunInfo(int argc, char** argv) {
  std::string why;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, {}, &why);
  if (!arguments) return UsageError(why, kInfoHelp.usage);
  if (arguments->help) return ShowHelp(kInfoHelp);
  if (arguments->operands.size() != 1) {
    return UsageError(arguments->operands.empty() ? "which site? give DIR" : "one DIR only",
                      kInfoHelp.usage);
  }
  const std::optional<SiteLayout> site = ExistingSite(arguments->operands[0], &why);
  // Skipped when there is no site, so why still holds the reason from ExistingSite and a single
  // test handles both failures.
  const std::optional<std::vector<Fact>> facts = site ? ReadFacts(*site, &why) : std::nullopt;
  if (!facts) return Fail(why);
  // The name is padded to 12 columns and a blank follows, so every value starts in column 14:
  // "Site" is followed by nine blanks.
  for (const Fact& fact : *facts) std::printf("%-12s %s\n", fact.name, fact.value.c_str());
  return kExitOk;
}

}  // namespace zeb::bbsd
