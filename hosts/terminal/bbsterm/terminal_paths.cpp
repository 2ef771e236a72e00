// Where bbsterm keeps what it remembers; see terminal_paths.h.
#include "hosts/terminal/bbsterm/terminal_paths.h"

#include <QStandardPaths>

#include "hosts/link/module_signature.h"

namespace zeb::bbsterm {

// Builds paths from Qt's generic XDG locations and names a site's store by the fingerprint of its
// signing key.
TerminalPaths TerminalPaths::Standard() {
  return TerminalPaths{
      .configDir =
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/bbsterm",
      .dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/bbsterm",
  };
}

// Only composes the path; equal keys give equal directories, and nothing is created here.
QString TerminalPaths::SiteStoreDir(const link::SigningKey& key) const {
  return dataDir + "/sites/" + QString::fromStdString(link::KeyFingerprint(key));
}

}  // namespace zeb::bbsterm
