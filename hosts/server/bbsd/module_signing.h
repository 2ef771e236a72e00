// The site's module-signing key and the signature of the terminal module it
// hands to callers (the formats are module_signature.h's): keys/module.key
// (64 bytes, mode 0600 from the start), keys/module.pub (32 bytes), and
// modules/zebterm.dll.sig (64 bytes). A signature is written only after it
// has been checked against the public key, so a secret and a public key
// that do not belong together are found here, not by every caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "hosts/server/bbsd/site_layout.h"

namespace zeb::bbsd {

inline constexpr char kServerModuleFile[] = "zebserv.dll";
inline constexpr char kTerminalModuleFile[] = "zebterm.dll";

struct SignedModule {
  std::string path;
  std::uint64_t size = 0;      // bytes
  std::string keyFingerprint;  // what callers pin (KeyFingerprint)
  std::string signatureStart;  // the signature's first 8 bytes in hex
};

// A new key pair in the site's keys directory; the files must not exist.
bool MakeSigningKeys(const SiteLayout& site, std::string* error);

// Signs modules/zebterm.dll with the site's key and puts the signature in
// place of the old one in one step. Errors name the file and the reason.
std::optional<SignedModule> SignTerminalModule(const SiteLayout& site, std::string* error);

}  // namespace zeb::bbsd
