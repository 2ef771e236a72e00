// The sysop's commands on a whole site; see site_commands.h.
#include "hosts/server/bbsd/site_commands.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "hosts/server/bbsd/password_prompt.h"
#include "hosts/server/bbsd/site_info.h"
#include "hosts/server/bbsd/site_init.h"
#include "hosts/server/bbsd/user_commands.h"
#include "hosts/server/bbsd/user_db.h"

namespace zeb::bbsd {
namespace {

// Carries out bbsd's init and sign subcommands: it turns command-line arguments into a request,
// hands the work to InitSite or to the signing calls, and prints the outcome for the sysop. For
// init, the parsed options overwrite the defaults in a SiteSettings, and a callback supplies the
// sysop's password hash when InitSite asks for it. The report InitSite fills in is then printed
// together with the settings that were requested. In this table, true marks an option that is
// followed by a value and false a bare switch.
constexpr OptionSpec kInitOptions[] = {
    {"--domain", true},
    {"--site", true},
    {"--name", true},
    {"--listen", true},
    {"--modules", true},
    {"--sysop", true},
    {"--transport", true},
    {"--sendmail", true},
    {"--uux", true},
    {"--neighbour", true},
    {"--password-stdin", false},
};

// Shared by init and sign, so both describe a signed file in the same words. The size is cast
// because %llu needs exactly unsigned long long, whatever type the field has.
void PrintSigned(const SignedModule& module) {
  std::printf("Signed %s (%llu bytes) with the site key %s; the signature begins %s.\n",
              module.path.c_str(), static_cast<unsigned long long>(module.size),
              module.keyFingerprint.c_str(), module.signatureStart.c_str());
}

// The working directory, before init: when the site takes its place, the
// shell that ran init sits in the empty directory the site replaced.
std::string WorkingDirectory() {
  // With an error_code, current_path reports a failure instead of throwing, for example when the
  // directory has been removed. The empty string then means "unknown" and PrintMade gives no cd
  // hint.
  std::error_code failed;
  std::string dir = std::filesystem::current_path(failed).string();
  return failed ? std::string() : dir;
}

// A transport's program that is not there yet is worth a word before the
// first mail waits for it.
void PrintMissingProgram(const TransportChoice& transport) {
  // A method other than sendmail or uux, such as local, runs no program, so the string stays empty
  // and the check below is skipped.
  const std::string program = transport.method == "sendmail" ? SendmailProgram(transport)
                              : transport.method == "uux"    ? UuxProgram(transport)
                                                             : std::string();
  // This only prints a note and leaves the exit status alone: the site is already made by now, and
  // the program may be installed later.
  if (!program.empty() && access(program.c_str(), X_OK) != 0) {
    std::printf("Note: %s is not an executable program on this machine (yet).\n", program.c_str());
  }
}

// Needs the report of a finished init, because the user number and whether a password was set are
// known only after InitSite has run.
void PrintSysop(const SiteSettings& settings, const InitReport& report) {
  std::string aliases;
  for (std::size_t i = 0; i < std::size(kSysopAliases); ++i) {
    // Joins the names as a sentence would. With three names a, b and c, i=0 adds nothing, i=1 adds
    // ", " because 2 is not 3, and i=2 adds " and " because 3 is the count, giving "a, b and c".
    aliases += i == 0 ? "" : i + 1 == std::size(kSysopAliases) ? " and " : ", ";
    aliases += kSysopAliases[i];
  }
  std::printf("\nThe sysop %s (user %d) receives the mail for %s\n([Aliases] in zeb.ini).\n",
              settings.sysop.c_str(), report.sysopId, aliases.c_str());
  if (!report.sysopHasPassword) {
    std::printf(
        "%s has no password yet and cannot log in until you set one:\n  bbsd user passwd %s %s\n",
        settings.sysop.c_str(), report.site.root.c_str(), settings.sysop.c_str());
  }
}

// The sysop's password: read from stdin when asked to, typed on the
// terminal when init runs on one, else none yet.
std::optional<std::string> SysopPasswordHash(const Arguments& arguments, const std::string& handle,
                                             std::string* error) {
  // Tested before the terminal check, so the option wins even when init runs on a terminal.
  if (arguments.Has("--password-stdin")) {
    return AskNewPasswordHash(PasswordSource::kStandardInput, handle, error);
  }
  // Both ends must be a terminal: stdin to type on and stdout to see. With either redirected, as
  // in a script, init goes on without prompting.
  if (isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1) {
    return AskNewPasswordHash(PasswordSource::kTerminal, handle, error);
  }
  // Having no password is a valid outcome, so it comes back as a value. A nullopt would instead
  // mean that obtaining the password failed, with the reason in *error.
  return std::string(kNoPassword);
}

// Call only after InitSite returned kMade. Names and addresses come from the request, while user
// number, fingerprints and module source come from the report, which holds what was really
// created.
void PrintMade(const InitRequest& request, const InitReport& report,
               const std::string& workingDirectory) {
  const SiteLayout& site = report.site;
  const SiteSettings& settings = request.settings;
  std::printf("Made the site %s:\n", site.root.c_str());
  std::printf("  zeb.ini      settings: LocalSite %s, DomainName %s, BBSName \"%s\"\n",
              settings.localSite.c_str(), settings.domainName.c_str(), settings.bbsName.c_str());
  std::printf("  users.db     the user database: the sysop %s (user %d)\n", settings.sysop.c_str(),
              report.sysopId);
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
  PrintSysop(settings, report);
  std::printf("\n%s\n", OutsideMailSentence(settings.transport, settings.domainName).c_str());
  PrintMissingProgram(settings.transport);
  // workingDirectory was read before InitSite ran. The shell still holds the replaced directory,
  // so its user sees none of the new files until changing into the path again.
  if (workingDirectory == site.root) {
    std::printf("\nThe site took the place of the empty directory your shell is in: cd %s\n",
                site.root.c_str());
  }
  std::printf(
      "\nbbsd serve listens on %s. Next steps:\n"
      "  bbsd user add %s HANDLE\n",
      settings.listen.c_str(), site.root.c_str());
  // Only local gets this extra step, since with sendmail or uux a way out for other domains was
  // already chosen on the command line.
  if (settings.transport.method == "local") {
    std::printf("  set Method in [Transport] of %s to send mail for other domains on\n",
                site.Settings().c_str());
  }
  std::printf(
      "  bbsd serve %s\n"
      "bbsd info %s shows the site's settings and fingerprints again.\n",
      site.root.c_str(), site.root.c_str());
}

}  // namespace

// The defaults in parentheses are plain text, while RunInit takes the real ones from SiteSettings
// and the calls behind it. A changed default or a new option therefore has to be edited here as
// well as in kInitOptions.
const CommandHelp kInitHelp = {
    "bbsd init DIR [--domain D] [--site S] [--name \"BBS NAME\"] [--listen ADDR:PORT] "
    "[--modules DIR] [--sysop HANDLE] [--password-stdin] [--transport local|sendmail|uux] "
    "[--sendmail PROGRAM] [--uux PROGRAM] [--neighbour SYSTEM]",
    "Makes a new site in DIR, which must not exist yet or be empty: the settings\n"
    "(zeb.ini), the user database with the sysop in it, the UUCP tree, the\n"
    "modules, a self-signed TLS certificate and the key that signs the terminal\n"
    "module. It is made in one step: on any failure DIR is left as it was. On a\n"
    "DIR that is a site already, init changes nothing.\n"
    "\n"
    "The sysop is the site's first user and receives the mail for postmaster,\n"
    "sysop, root, abuse and mailer-daemon ([Aliases]). The sysop's password is\n"
    "asked twice when init runs on a terminal, read as one line from standard\n"
    "input with --password-stdin, and otherwise left unset (bbsd user passwd).\n"
    "\n"
    "  --domain D          the callers' mail domain (DomainName; localhost)\n"
    "  --site S            the site's UUCP name: letters, digits and '-', at most\n"
    "                      31 (LocalSite; zebbbs)\n"
    "  --name \"BBS NAME\"   the BBS's name, which callers see (BBSName; ZEB BBS)\n"
    "  --listen ADDR:PORT  where bbsd serve listens (Listen; 127.0.0.1:2323)\n"
    "  --modules DIR       copy zebserv.dll and zebterm.dll from DIR (by default the\n"
    "                      modules that came with bbsd)\n"
    "  --sysop HANDLE      the sysop's handle (sysop)\n"
    "  --password-stdin    read the sysop's password from standard input\n"
    "  --transport WAY     how mail for other domains leaves ([Transport] Method):\n"
    "                      local (the default: it comes back to its sender as a\n"
    "                      failure notice), sendmail (the system's mail server)\n"
    "                      or uux (a UUCP neighbour)\n"
    "  --sendmail PROGRAM  sendmail's absolute path (/usr/sbin/sendmail)\n"
    "  --uux PROGRAM       uux's absolute path (/usr/bin/uux)\n"
    "  --neighbour SYSTEM  the UUCP system that takes the mail; uux needs it\n",
};

const CommandHelp kSignHelp = {
    "bbsd sign DIR",
    "Signs DIR/modules/zebterm.dll again with the site's key (DIR/keys/module.key),\n"
    "after the sysop replaced the module, and each of the site's own files that\n"
    "is beside it: zebaddrs.dat and zebsig.txt (the address book and signature of\n"
    "callers who have none of their own) and zebaddrs.txt (the To field's\n"
    "choices). Callers' terminals load only a module whose signature verifies,\n"
    "and bbsd hands out only site files whose signatures verify: run sign after\n"
    "changing any of them.\n",
};

// Parses, fills the request, lets InitSite do all the work on disk, and maps its three results to
// a message and an exit status.
int RunInit(int argc, char** argv) {
  std::string why;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, kInitOptions, &why);
  if (!arguments) return UsageError(why, kInitHelp.usage);
  // Checked before the operands are counted, so asking for help works without naming a DIR.
  if (arguments->help) return ShowHelp(kInitHelp);
  if (arguments->operands.size() != 1) {
    return UsageError(arguments->operands.empty() ? "which directory? give DIR" : "one DIR only",
                      kInitHelp.usage);
  }
  InitRequest request{.dir = arguments->operands[0], .modulesDir = arguments->Value("--modules")};
  SiteSettings& settings = request.settings;
  // Each setting is passed as its own fallback, so an option that was not given leaves the
  // SiteSettings default in place.
  settings.domainName = arguments->Value("--domain", settings.domainName);
  settings.localSite = arguments->Value("--site", settings.localSite);
  settings.bbsName = arguments->Value("--name", settings.bbsName);
  settings.listen = arguments->Value("--listen", settings.listen);
  settings.sysop = arguments->Value("--sysop", settings.sysop);
  // Only the method falls back to its default here. The program paths are worked out later from
  // the whole choice, by SendmailProgram and UuxProgram.
  settings.transport = {.method = arguments->Value("--transport", settings.transport.method),
                        .sendmail = arguments->Value("--sendmail"),
                        .uux = arguments->Value("--uux"),
                        .neighbour = arguments->Value("--neighbour")};
  // Passed as a callback so that nothing prompts until InitSite asks for the hash. It captures
  // this function's locals by reference and must not be called after RunInit returns.
  request.sysopPasswordHash = [&](std::string* error) {
    return SysopPasswordHash(*arguments, settings.sysop, error);
  };
  InitReport report;
  const std::string workingDirectory = WorkingDirectory();
  switch (InitSite(request, &report, &why)) {
    case InitResult::kMade:
      PrintMade(request, report, workingDirectory);
      return kExitOk;
    // Counts as success, so a script may run init again on the same DIR without having to test for
    // the site first.
    case InitResult::kAlreadySite:
      std::printf("bbsd: %s is already a site; nothing changed\n", report.site.root.c_str());
      return kExitOk;
    case InitResult::kFailed:
      break;
  }
  return Fail(why);
}

// Works in two stages, the terminal module first and then the site's own files, and stops at the
// first failure.
int RunSign(int argc, char** argv) {
  std::string why;
  const std::optional<Arguments> arguments = ParseArguments(argc, argv, {}, &why);
  if (!arguments) return UsageError(why, kSignHelp.usage);
  if (arguments->help) return ShowHelp(kSignHelp);
  if (arguments->operands.size() != 1) {
    return UsageError(arguments->operands.empty() ? "which site? give DIR" : "one DIR only",
                      kSignHelp.usage);
  }
  const std::optional<SiteLayout> site = ExistingSite(arguments->operands[0], &why);
  // Without a site the signing is skipped and why keeps the reason from ExistingSite, so one test
  // of module covers both failures.
  const std::optional<SignedModule> module = site ? SignTerminalModule(*site, &why) : std::nullopt;
  if (!module) return Fail(why);
  PrintSigned(*module);
  // The module is already signed and reported at this point. If a site file fails, the command
  // exits with an error but the module's new signature stays.
  const std::optional<std::vector<SignedModule>> siteFiles = SignSiteFiles(*site, &why);
  if (!siteFiles) return Fail(why);
  for (const SignedModule& file : *siteFiles) PrintSigned(file);
  return kExitOk;
}

}  // namespace zeb::bbsd
