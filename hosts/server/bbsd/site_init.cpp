// Making a site; see site_init.h.
#include "hosts/server/bbsd/site_init.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "hosts/link/module_signature.h"
#include "hosts/server/bbsd/site_files.h"
#include "hosts/server/bbsd/tls_identity.h"
#include "hosts/server/bbsd/user_db.h"

namespace zeb::bbsd {
namespace {

namespace fs = std::filesystem;

#ifndef ZEB_INSTALLED_MODULES_DIR
// A build may define this itself. FindModulesDir joins it to the program's directory and "..", so
// it is meant to be relative: std::filesystem's '/' drops the left side when the right side is
// absolute.
#define ZEB_INSTALLED_MODULES_DIR "lib/zebmail/modules"  // below the installation's prefix
#endif

// Build draws kSiteCodeLength (11) of these 36 characters for a site's code, which allows about
// 1.3 * 10^17 codes.
constexpr char kSiteCodeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr char kTemporaryAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The site's directories below its root, parents first.
constexpr const char* kDirectories[] = {
    "tls",
    "keys",
    "modules",
    "uucp",
    "uucp/usr",
    "uucp/usr/bbsmail",
    "uucp/usr/bbsmail/mail",
    "uucp/spool",
    "uucp/spool/o",
    "uucp/spool/c",
    "uucp/temp",
};
// The list above spells out uucp/usr/bbsmail by hand, while zeb.ini gets kDefaultUserName as its
// UserName. Changing one without the other stops the build here instead of making a site whose
// mail folder is missing.
static_assert(std::string_view(kDefaultUserName) == "bbsmail");

// Why the site's path cannot serve as one, or empty.
std::string PathProblem(const SiteLayout& site) {
  for (const char c : site.root) {
    if (c == '\\') {
      return site.root + ": a site's path must not hold a backslash (the modules read it as '/')";
    }
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
    // count as a control character. A line break must not pass, because the path becomes the
    // WinNetDir line of zeb.ini and is written without escaping.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      return site.root + ": a site's path must not hold control characters";
    }
  }
  // UucpTree() adds the five characters of "/uucp", so a root of 74 characters gives 79 and
  // passes, while one of 75 gives 80 and is refused. The final path is measured, not the longer
  // temporary one, since only the final one is written to zeb.ini.
  if (site.UucpTree().size() > kMaxSettingText) {
    return site.UucpTree() + ": the UUCP tree's path is longer than the 79 characters the " +
           "server module takes; choose a shorter DIR";
  }
  return {};
}

// InitSite goes on to build only for kMissing and kEmpty. StateOf sets *error with kOther and
// leaves it alone for the other three.
enum class DirState { kMissing, kEmpty, kSite, kOther };

DirState StateOf(const SiteLayout& site, std::string* error) {
  struct stat status {};
  if (stat(site.root.c_str(), &status) != 0) {
    // Only a path that does not exist counts as missing; a failure such as a denied search of a
    // parent directory is reported, not taken for a free place.
    if (errno == ENOENT) return DirState::kMissing;
    *error = PathError(site.root);
    return DirState::kOther;
  }
  if (!S_ISDIR(status.st_mode)) {
    *error = site.root + ": exists and is not a directory";
    return DirState::kOther;
  }
  // The presence of zeb.ini alone makes a directory a site, the same test ExistingSite uses. It
  // comes before the test for emptiness because a site would otherwise be refused as a directory
  // with other things in it.
  if (access(site.Settings().c_str(), F_OK) == 0) return DirState::kSite;
  std::error_code failed;
  // With an error code given, is_empty returns false on failure, so an unreadable directory falls
  // through to the message below, where `failed` tells it from one that holds files.
  if (fs::is_empty(site.root, failed)) return DirState::kEmpty;
  *error = failed ? site.root + ": " + failed.message()
                  : site.root + ": not empty and not a site (no zeb.ini); give a new or an " +
                        "empty directory";
  return DirState::kOther;
}

// Both modules must be there and readable, so that FindModulesDir passes over a directory with
// only one of them and CopyModules does not find out halfway.
bool HoldsModules(const std::string& dir) {
  return access((dir + "/" + kServerModuleFile).c_str(), R_OK) == 0 &&
         access((dir + "/" + kTerminalModuleFile).c_str(), R_OK) == 0;
}

// A new directory beside the site, on its file system, so that it can be
// renamed into the site's place.
std::optional<std::string> MakeTemporaryBeside(const SiteLayout& site, std::string* error) {
  // LayoutOf has made the root absolute and taken off trailing slashes, so the parent is the
  // directory that will hold both the temporary directory and the site. It must exist already;
  // init makes only the last part of the path.
  const std::string parent = fs::path(site.root).parent_path().string();
  struct stat status {};
  if (stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    *error = parent + ": no such directory to make the site " + site.root + " in";
    return std::nullopt;
  }
  // A name already taken is tried again with other letters; six of 36 characters give about 2.2
  // billion names, so a clash is rare. Any other failure would only repeat itself and ends the
  // loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = site.root + ".init-" + RandomText(kTemporaryAlphabet, 6);
    // mkdir fails when the name exists, so success means the directory is new and this run's own,
    // which is what allows TemporaryDir to remove it with all it holds.
    if (mkdir(path.c_str(), kDirectoryMode) == 0) return path;
    if (errno != EEXIST) break;
  }
  *error = "cannot make a temporary directory beside " + site.root + ": " + PathError(parent);
  return std::nullopt;
}

// Removes the temporary directory unless the site was put in place.
class TemporaryDir {
 public:
  // Takes over a directory that exists already. An empty path_ stands for nothing to remove.
  explicit TemporaryDir(std::string path) : path_(std::move(path)) {}
  ~TemporaryDir() {
    // A destructor has no way to report a failure, so the error code is taken and dropped; the
    // overload without one could throw.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // Two copies would both own the directory, and the first to go would remove it under the other.
  TemporaryDir(const TemporaryDir&) = delete;
  TemporaryDir& operator=(const TemporaryDir&) = delete;
  // To be called once the directory has its final name; from then on the destructor does nothing.
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

bool CopyModules(const std::string& from, const SiteLayout& site, std::string* error) {
  // Reads each module whole and writes it into the site being built, stopping at the first
  // failure. What was copied until then goes with the temporary directory.
  for (const char* name : {kServerModuleFile, kTerminalModuleFile}) {
    const auto bytes = ReadWholeFile(from + "/" + name, error);
    if (!bytes || !WriteNewFile(site.Module(name), *bytes, kPublicFileMode, error)) return false;
  }
  return true;
}

bool SyncDirectories(const SiteLayout& site, std::string* error) {
  // The files' names live in their directories, so these are synced as well, before the rename.
  // Otherwise a crash could leave the site under its final name with entries missing. The root
  // comes last, after everything below it.
  for (const char* dir : kDirectories) {
    if (!SyncDirectory(site.root + "/" + dir, error)) return false;
  }
  return SyncDirectory(site.root, error);
}

// The sysop's handle as his NetID, so that his mail goes out from the
// address that reaches him, when it can be one.
std::string SysopNetId(const std::string& handle) {
  // An empty result is not a failure: the sysop is then added without a NetID, as any user can be.
  return IsValidNetId(handle) && !ReadsAsAnotherAddress(handle, 0) ? handle : std::string();
}

// The user database with the sysop in it.
bool AddSysop(const SiteLayout& building, const std::string& handle,
              const std::string& passwordHash, InitReport* report, std::string* error) {
  const std::unique_ptr<UserDb> db = UserDb::Create(building.UserDatabase(), error);
  if (db == nullptr) return false;
  // AddUser checks and stores the user; the id it returns goes into the report together with
  // whether a real hash, and not kNoPassword, was stored.
  const std::optional<std::int32_t> id = db->AddUser({.handle = handle,
                                                      .firstName = "Sysop",
                                                      .netId = SysopNetId(handle),
                                                      .passwordHash = passwordHash});
  if (!id) {
    *error = "cannot add the sysop " + handle + ": " + db->error();
    return false;
  }
  report->sysopId = *id;
  report->sysopHasPassword = passwordHash != kNoPassword;
  return true;
}

// The sysop's password hash as the request gives it.
std::optional<std::string> SysopPasswordHash(const InitRequest& request, std::string* error) {
  // An empty function means no password yet. When there is one, its own nullopt is passed on,
  // which makes InitSite give up before anything is made.
  if (!request.sysopPasswordHash) return std::string(kNoPassword);
  return request.sysopPasswordHash(error);
}

// Every file of the site in `building`, written for the site's final place
// `site` (WinNetDir names it).
bool Build(const SiteLayout& building, const InitRequest& request, const std::string& passwordHash,
           const SiteLayout& site, InitReport* report, std::string* error) {
  // The directories come first because every later step writes into them. Parents stand before
  // children in the list, so each one finds its parent made.
  for (const char* dir : kDirectories) {
    if (!MakeNewDirectory(building.root + "/" + dir, error)) return false;
  }
  const std::string siteCode = RandomText(kSiteCodeAlphabet, kSiteCodeLength);
  // The order carries dependencies: the copied terminal module and the signing keys must both be
  // in place before SignTerminalModule below. Files go to `building`, but WinNetDir is taken from
  // `site`, since the temporary path is gone after the rename.
  if (!WriteSiteSettings(building.Settings(), request.settings, site.UucpTree(), siteCode, error) ||
      !AddSysop(building, request.settings.sysop, passwordHash, report, error) ||
      !MakeTlsIdentity(request.settings.bbsName, building.Certificate(), building.PrivateKey(),
                       error) ||
      !CopyModules(report->modulesFrom, building, error) || !MakeSigningKeys(building, error)) {
    return false;
  }
  std::optional<SignedModule> signedModule = SignTerminalModule(building, error);
  // The fingerprint is read back from the certificate file just made. It is skipped when signing
  // failed, so that one test below covers both steps and *error keeps the first reason.
  std::optional<std::string> fingerprint =
      signedModule ? CertificateFingerprint(building.Certificate(), error) : std::nullopt;
  if (!fingerprint) return false;
  report->terminalModule = std::move(*signedModule);
  // Signing worked on the module in the temporary directory; the report has to name the place it
  // will have after the rename.
  report->terminalModule.path = site.Module(kTerminalModuleFile);
  report->certificateFingerprint = std::move(*fingerprint);
  return SyncDirectories(building, error);
}

// The modules directory the request names or the one beside the program.
std::optional<std::string> ModulesFrom(const InitRequest& request, std::string* error) {
  // A directory the request names is the only one looked at; there is no falling back to those
  // beside the program.
  if (request.modulesDir.empty()) return FindModulesDir(error);
  const std::string dir = LayoutOf(request.modulesDir).root;
  if (HoldsModules(dir)) return dir;
  *error = dir + ": no " + kServerModuleFile + " and " + kTerminalModuleFile + " there to copy";
  return std::nullopt;
}

// Puts the built site in its place; the site's parent directory is synced
// so that the rename survives a crash.
bool PutInPlace(const std::string& building, const SiteLayout& site, std::string* error) {
  // rename gives the whole site its name in one step and replaces an empty directory, but refuses
  // one that has been filled since StateOf looked.
  if (rename(building.c_str(), site.root.c_str()) != 0) {
    *error = errno == ENOTEMPTY || errno == EEXIST
                 ? site.root + ": filled by someone else while the site was made; nothing changed"
                 : PathError(site.root);
    return false;
  }
  return SyncDirectory(fs::path(site.root).parent_path().string(), error);
}

}  // namespace

InitResult InitSite(const InitRequest& request, InitReport* report, std::string* error) {
  report->site = LayoutOf(request.dir);
  const SiteLayout& site = report->site;
  const DirState state = StateOf(site, error);
  // Tested before the settings, so a site that exists is reported as such even when the request's
  // settings are wrong.
  if (state == DirState::kSite) return InitResult::kAlreadySite;  // whatever was asked for
  if (state == DirState::kOther) return InitResult::kFailed;
  *error = SettingsProblem(request.settings);
  if (error->empty()) *error = PathProblem(site);
  if (!error->empty()) return InitResult::kFailed;
  // Has to come before the password hash, the temporary name and the keys are made, all of which
  // follow below.
  if (!link::StartSodium()) {
    *error = "libsodium cannot start (no source of randomness)";
    return InitResult::kFailed;
  }
  // Each step runs only when the one before gave a value, so *error holds the first failure. The
  // modules are looked for before the password is asked for, which spares the sysop typing it in
  // vain, and the directory is made last.
  std::optional<std::string> modulesFrom = ModulesFrom(request, error);
  std::optional<std::string> passwordHash =
      modulesFrom ? SysopPasswordHash(request, error) : std::nullopt;
  std::optional<std::string> building =
      passwordHash ? MakeTemporaryBeside(site, error) : std::nullopt;
  if (!building) return InitResult::kFailed;
  // From here on every return before Keep() removes what was built.
  TemporaryDir temporary(*building);
  // Must be set before Build, which copies the modules from report->modulesFrom.
  report->modulesFrom = *modulesFrom;
  if (!Build(LayoutOf(*building), request, *passwordHash, site, report, error) ||
      !PutInPlace(*building, site, error)) {
    return InitResult::kFailed;
  }
  // The temporary path no longer exists after the rename, so there is nothing left to remove.
  temporary.Keep();
  return InitResult::kMade;
}

std::optional<SiteLayout> ExistingSite(const std::string& dir, std::string* error) {
  SiteLayout site = LayoutOf(dir);
  // The message tells a directory that is there but holds no zeb.ini from a path that cannot be
  // reached at all.
  if (access(site.Settings().c_str(), F_OK) == 0) return site;
  *error = access(site.root.c_str(), F_OK) == 0
               ? site.root + " is not a site (no zeb.ini); make one with bbsd init"
               : PathError(site.root);
  return std::nullopt;
}

std::optional<std::string> FindModulesDir(std::string* error) {
  std::error_code failed;
  // On Linux this link leads to the running executable, whatever the working directory and however
  // the program was called.
  const fs::path program = fs::read_symlink("/proc/self/exe", failed);
  if (failed) {
    *error = "cannot find where bbsd lies (/proc/self/exe: " + failed.message() +
             "); give --modules DIR";
    return std::nullopt;
  }
  const fs::path bin = program.parent_path();
  // With the program at /opt/zeb/bin/bbsd these are /opt/zeb/modules and, by default,
  // /opt/zeb/lib/zebmail/modules. lexically_normal folds the ".." away so that messages show plain
  // paths.
  const std::string candidates[] = {
      (bin / "../modules").lexically_normal().string(),
      (bin / ".." / ZEB_INSTALLED_MODULES_DIR).lexically_normal().string(),
  };
  for (const std::string& dir : candidates) {
    if (HoldsModules(dir)) return dir;
  }
  *error = std::string("no ") + kServerModuleFile + " and " + kTerminalModuleFile +
           " beside bbsd: looked in " + candidates[0] + " and " + candidates[1] +
           "; give --modules DIR";
  return std::nullopt;
}

}  // namespace zeb::bbsd
