// The site's module-signing key and the signatures of the files it hands to
// callers (the formats are module_signature.h's): keys/module.key (64 bytes,
// mode 0600 from the start), keys/module.pub (32 bytes),
// modules/zebterm.dll.sig (64 bytes), and beside it the signature
// <name>.sig of each of the site's own files the sysop put into modules/
// (zebaddrs.dat, zebsig.txt, zebaddrs.txt: hosts/link/site_file_names.h).
// A signature is written only after it has been checked against the public
// key, so a secret and a public key that do not belong together are found
// here, not by every caller.
//
// Serving reads a site file with its signature and hands it out only when
// the signature verifies with the site's public key: a file changed after
// `bbsd sign`, or never signed, stays with the site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/link/messages.h"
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

// Signs each site file that is in modules/ (none is no error), each
// signature put in place in one step; what was signed, in the order of
// link::kSiteFileNames.
std::optional<std::vector<SignedModule>> SignSiteFiles(const SiteLayout& site, std::string* error);

struct SignedSiteFile {
  std::vector<std::uint8_t> bytes;
  link::Signature signature{};
};

// The site file at `path` and its signature (path + ".sig"), when the file
// holds 1 to link::kMaxSiteFileSize bytes and the signature verifies with
// the key. Otherwise nothing, with why it is not handed out in *why: "its
// signature is missing; bbsd sign makes one", "its signature is wrong; bbsd
// sign makes one", "it is empty", "it is N bytes, callers take at most M",
// or the path and reason it could not be read.
// REQUIRES: link::StartSodium() succeeded.
std::optional<SignedSiteFile> ReadSignedSiteFile(const std::string& path,
                                                 const link::SigningKey& key, std::string* why);

}  // namespace zeb::bbsd
