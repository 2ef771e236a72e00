// Making a site (`bbsd init`): every file of site_layout.h, in one step,
// with the sysop as the site's first user (the caller whom [Aliases] names
// for postmaster and the other addresses every site must answer).
// The site is built in a temporary directory beside DIR ("DIR.init-XXXXXX")
// and renamed into place at the end, so DIR is either untouched or a
// complete site: a failure at any point removes the temporary directory.
// DIR may exist beforehand only when empty (rename replaces an empty
// directory). A DIR that is already a site (it holds zeb.ini) is left as
// it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hosts/server/bbsd/module_signing.h"
#include "hosts/server/bbsd/site_layout.h"
#include "hosts/server/bbsd/site_settings.h"

namespace zeb::bbsd {

struct InitRequest {
  std::string dir;
  SiteSettings settings;
  std::string modulesDir;  // where zebserv.dll and zebterm.dll are; empty: beside bbsd
  // The hash of the sysop's password, asked for once the settings are known
  // to be good and before anything is made; kNoPassword for none yet,
  // nothing (with *error set) to give up. None given: no password yet.
  std::function<std::optional<std::string>(std::string* error)> sysopPasswordHash;
};

enum class InitResult { kMade, kAlreadySite, kFailed };

struct InitReport {
  SiteLayout site;
  std::string modulesFrom;
  std::string certificateFingerprint;  // tls_identity.h
  SignedModule terminalModule;         // its path in the site
  std::int32_t sysopId = 0;
  bool sysopHasPassword = false;
};

// Makes the site; the report is filled for kMade (and its site for
// kAlreadySite); *error says why for kFailed, naming the path.
InitResult InitSite(const InitRequest& request, InitReport* report, std::string* error);

// The site in dir, for the commands that work on one: nullopt with an
// error naming dir when it holds no zeb.ini.
std::optional<SiteLayout> ExistingSite(const std::string& dir, std::string* error);

// The modules that came with the running program: <dir of bbsd>/../modules
// (the build tree) or <dir of bbsd>/../lib/zebmail/modules (installed; the
// installation's library directory in place of lib), the first that holds
// both modules. nullopt with an error naming where it
// looked.
std::optional<std::string> FindModulesDir(std::string* error);

}  // namespace zeb::bbsd
