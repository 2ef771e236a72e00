// A bbsd site: one directory that holds everything a BBS with ZEB Mail
// needs, made by `bbsd init` and served by `bbsd serve`.
//
//   zeb.ini                  settings: the server module's section [ZEBOV!]
//                            and the host's section [Bbsd] (below)
//   users.db                 SQLite user database (user_db.h)
//   bbsd.log                 the host log, one timestamped line each
//   tls/cert.pem             the site's self-signed TLS certificate
//   tls/key.pem              its private key (mode 0600)
//   keys/module.key          Ed25519 secret key that signs the terminal
//                            module (mode 0600)
//   keys/module.pub          its public key, which callers pin
//   modules/zebserv.dll      the server module bbsd loads
//   modules/zebterm.dll      the terminal module bbsd hands to callers
//   modules/zebterm.dll.sig  its signature
//   uucp/                    the UUCP tree (WinNetDir): usr/<UserName>/mail,
//                            spool/o, spool/c, temp
//
// Section [Bbsd] of zeb.ini:
//   SiteCode         the installation's 11-character code (AlSiteCode); the
//                    terminal names its local store for the site after it
//   Listen           address and port bbsd serve listens on (127.0.0.1:2323)
//   LoginDelay       milliseconds before a failed login is answered (1000);
//                    repeated failures from one address or for one user
//                    wait longer
//   HandshakeTimeout seconds a connection may take from accept to entering
//                    the module, and for each handshake step (30)
//
// bbsd sets ZEB_PROFILE_DIR to the site (zeb.ini) and ZEB_MODULE_DIR to its
// modules directory before it loads the server module.
#pragma once

#include <string>

namespace zeb::bbsd {

inline constexpr char kHostSection[] = "Bbsd";
inline constexpr char kDefaultListen[] = "127.0.0.1:2323";
inline constexpr int kDefaultLoginDelayMs = 1000;
inline constexpr int kDefaultHandshakeTimeoutS = 30;
inline constexpr char kDefaultUserName[] = "bbsmail";

struct SiteLayout {
  std::string root;  // absolute, no trailing '/'

  std::string Settings() const { return root + "/zeb.ini"; }
  std::string UserDatabase() const { return root + "/users.db"; }
  std::string Log() const { return root + "/bbsd.log"; }
  std::string TlsDir() const { return root + "/tls"; }
  std::string Certificate() const { return root + "/tls/cert.pem"; }
  std::string PrivateKey() const { return root + "/tls/key.pem"; }
  std::string KeysDir() const { return root + "/keys"; }
  std::string SigningSecretKey() const { return root + "/keys/module.key"; }
  std::string SigningPublicKey() const { return root + "/keys/module.pub"; }
  std::string ModulesDir() const { return root + "/modules"; }
  std::string Module(const std::string& name) const { return root + "/modules/" + name; }
  std::string ModuleSignature(const std::string& name) const { return Module(name) + ".sig"; }
  std::string UucpTree() const { return root + "/uucp"; }
};

// The layout of the site in `dir` (made absolute; "." is the working
// directory).
SiteLayout LayoutOf(const std::string& dir);

}  // namespace zeb::bbsd
