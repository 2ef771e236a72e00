// The sysop's commands on a whole site; see site_commands.h.
#include "hosts/server/bbsd/site_commands.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hosts/server/bbsd/site_init.h"

namespace zeb::bbsd {
namespace {

// These names must match the strings RunInit passes to Value and the ones kInitHelp shows.
constexpr OptionSpec kInitOptions[] = {
    {"--domain", true}, {"--site", true}, {"--name", true}, {"--listen", true}, {"--modules", true},
};

void PrintSigned(const SignedModule& module) {
  std::printf("Signed %s (%llu bytes) with the site key %s; the signature begins %s.\n",
              module.path.c_str(), static_cast<unsigned long long>(module.size),
              module.keyFingerprint.c_str(), module.signatureStart.c_str());
}

// The working directory, before init: when the site takes its place, the
// shell that ran init sits in the empty directory the site replaced.
std::string WorkingDirectory() {
  // The error_code form does not throw. If the directory cannot be read the result is empty, which
  // PrintMade finds unequal to the site's root, so its hint is left out.
  std::error_code failed;
  std::string dir = std::filesystem::current_path(failed).string();
  return failed ? std::string() : dir;
}

// Draws on two sources: the settings come from the request, while paths and fingerprints come from
// the report InitSite filled in. Call it only after kMade.
void PrintMade(const InitRequest& request, const InitReport& report,
               const std::string& workingDirectory) {
  const SiteLayout& site = report.site;
  const SiteSettings& settings = request.settings;
  std::printf("Made the site %s:\n", site.root.c_str());
  std::printf("  zeb.ini      settings: LocalSite %s, DomainName %s, BBSName \"%s\"\n",
              settings.localSite.c_str(), settings.domainName.c_str(), settings.bbsName.c_str());
  std::printf("  users.db     the user database, no users yet\n");
  std::printf("  uucp/        the UUCP tree (WinNetDir)\n");
  std::printf("  modules/     zebserv.dll and zebterm.dll from %s\n", report.modulesFrom.c_str());
  std::printf("  keys/        the key that signs zebterm.dll for callers\n");
  std::printf("  tls/         the site's self-signed TLS certificate and its key\n");
  PrintSigned(report.terminalModule);
  std::printf(
      "\nCallers' terminals pin the site on their first call. The TLS certificate's\n"
      "SHA-256 fingerprint is\n  %s\nand the module key's fingerprint %s; tell callers, so that "
      "they can compare.\n",
      report.certificateFingerprint.c_str(), report.terminalModule.keyFingerprint.c_str());
  // Compares the two as text, so the hint appears only when both are spelled alike. The cd is
  // needed because the shell still holds the replaced directory, not the new one at the same path.
  if (workingDirectory == site.root) {
    std::printf("\nThe site took the place of the empty directory your shell is in: cd %s\n",
                site.root.c_str());
  }
  // The root is filled into both command lines so that the sysop can copy them; only HANDLE is
  // left to choose.
  std::printf(
      "\nbbsd serve listens on %s. Next steps:\n"
      "  bbsd user add %s HANDLE\n"
      "  bbsd serve %s\n",
      settings.listen.c_str(), site.root.c_str(), site.root.c_str());
}

}  // namespace

// The defaults in brackets are plain text. RunInit takes the real ones from the settings of a
// fresh InitRequest, so a changed default has to be changed here as well.
const CommandHelp kInitHelp = {
    "bbsd init DIR [--domain D] [--site S] [--name \"BBS NAME\"] [--listen ADDR:PORT] "
    "[--modules DIR]",
    "Makes a new site in DIR, which must not exist yet or be empty: the settings\n"
    "(zeb.ini), an empty user database, the UUCP tree, the modules, a self-signed\n"
    "TLS certificate and the key that signs the terminal module. It is made in one\n"
    "step: on any failure DIR is left as it was. On a DIR that is a site already,\n"
    "init changes nothing.\n"
    "\n"
    "  --domain D          the callers' mail domain (DomainName; localhost)\n"
    "  --site S            the site's UUCP name: letters, digits and '-', at most\n"
    "                      31 (LocalSite; zebbbs)\n"
    "  --name \"BBS NAME\"   the BBS's name, which callers see (BBSName; ZEB BBS)\n"
    "  --listen ADDR:PORT  where bbsd serve listens (Listen; 127.0.0.1:2323)\n"
    "  --modules DIR       copy zebserv.dll and zebterm.dll from DIR (by default the\n"
    "                      modules that came with bbsd)\n",
};

const CommandHelp kSignHelp = {
    "bbsd sign DIR",
    "Signs DIR/modules/zebterm.dll again with the site's key (DIR/keys/module.key),\n"
    "after the sysop replaced the module. Callers' terminals load only a module\n"
    "whose signature verifies.\n",
};

// Nothing on disk is changed before InitSite: a bad option, a request for help or a wrong number
// of operands returns earlier.
int RunInit(int argc, char** argv) {
  std::string why;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, kInitOptions, &why);
  if (!arguments) return UsageError(why, kInitHelp.usage);
  // Tested before the operand count, so that asking for help without a DIR shows the help and not
  // a usage error.
  if (arguments->help) return ShowHelp(kInitHelp);
  if (arguments->operands.size() != 1) {
    return UsageError(arguments->operands.empty() ? "which directory? give DIR" : "one DIR only",
                      kInitHelp.usage);
  }
  InitRequest request{.dir = arguments->operands[0], .modulesDir = arguments->Value("--modules")};
  SiteSettings& settings = request.settings;
  // Each setting is its own fallback: with only --site ann given, localSite becomes "ann" and the
  // other three keep their defaults.
  settings.domainName = arguments->Value("--domain", settings.domainName);
  settings.localSite = arguments->Value("--site", settings.localSite);
  settings.bbsName = arguments->Value("--name", settings.bbsName);
  settings.listen = arguments->Value("--listen", settings.listen);
  InitReport report;
  // Must be read before InitSite, which may replace the very directory the process is in.
  const std::string workingDirectory = WorkingDirectory();
  switch (InitSite(request, &report, &why)) {
    case InitResult::kMade:
      PrintMade(request, report, workingDirectory);
      return kExitOk;
    // Counts as success, so a script that runs init again on the same DIR still sees kExitOk.
    case InitResult::kAlreadySite:
      std::printf("bbsd: %s is already a site; nothing changed\n", report.site.root.c_str());
      return kExitOk;
    case InitResult::kFailed:
      break;
  }
  return Fail(why);
}

int RunSign(int argc, char** argv) {
  std::string why;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, {}, &why);
  if (!arguments) return UsageError(why, kSignHelp.usage);
  if (arguments->help) return ShowHelp(kSignHelp);
  if (arguments->operands.size() != 1) {
    return UsageError(arguments->operands.empty() ? "which site? give DIR" : "one DIR only",
                      kSignHelp.usage);
  }
  // The two steps share why: without a site, SignTerminalModule is not run and why keeps the
  // reason from ExistingSite, so the one test of module below covers both failures.
  const std::optional<SiteLayout> site = ExistingSite(arguments->operands[0], &why);
  const std::optional<SignedModule> module = site ? SignTerminalModule(*site, &why) : std::nullopt;
  if (!module) return Fail(why);
  PrintSigned(*module);
  return kExitOk;
}

}  // namespace zeb::bbsd
