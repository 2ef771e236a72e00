// Where bbsterm keeps what it remembers between runs. Two directories:
//
//   <config>/known_sites          the pins of the sites called (known_sites.h)
//   <config>/exzeb.ini            the terminal module's settings (ZEB_PROFILE_DIR)
//   <config>/bbsterm.conf         the connect dialog's last host, port and user
//   <data>/sites/<key>/           one site's store (module_store.h): its terminal
//                                 module, that module's signature, and the
//                                 caller's mail, which the module keeps beside
//                                 its own file
//
// <config> is $XDG_CONFIG_HOME/bbsterm and <data> $XDG_DATA_HOME/bbsterm
// (~/.config and ~/.local/share when unset); tests pass their own.
// <key> is link::KeyFingerprint of the site's module-signing key, so a site
// that moves to another host or port keeps its store, and one that changes
// its key starts a new one.
#pragma once

#include <QString>

#include "hosts/link/messages.h"

namespace zeb::bbsterm {

struct TerminalPaths {
  QString configDir;
  QString dataDir;

  // The directories of the caller's desktop (XDG), for the program.
  static TerminalPaths Standard();

  QString KnownSitesFile() const { return configDir + "/known_sites"; }
  QString SettingsFile() const { return configDir + "/bbsterm.conf"; }
  // REQUIRES: link::StartSodium() succeeded.
  QString SiteStoreDir(const link::SigningKey& key) const;
};

}  // namespace zeb::bbsterm
