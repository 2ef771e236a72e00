// The site's module-signing key and the terminal module's signature; see
// module_signing.h.
#include "hosts/server/bbsd/module_signing.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "hosts/link/module_signature.h"
#include "hosts/link/site_file_names.h"
#include "hosts/server/bbsd/site_files.h"

namespace zeb::bbsd {
namespace {

// The file's bytes when it holds exactly N of them.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ReadKeyFile(const std::string& path,
                                                       std::string* error) {
  // Both failures end in nullopt with the reason in *error: a file that cannot be read, and one of
  // another length. With N = 32, a file of 33 bytes gives "not a key (33 bytes, not 32)".
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, error);
  if (!bytes) return std::nullopt;
  std::optional<std::array<std::uint8_t, N>> key;
  if (bytes->size() == N) {
    key.emplace();
    std::copy(bytes->begin(), bytes->end(), key->begin());
  } else {
    *error = path + ": not a key (" + std::to_string(bytes->size()) + " bytes, not " +
             std::to_string(N) + ")";
  }
  // Wiped on both paths, because a file of the wrong length may still hold secret bytes.
  sodium_memzero(bytes->data(), bytes->size());
  return key;
}

// Both halves of the site's key, the secret one wiped when they go.
struct SiteKeys {
  link::SigningKey publicKey{};
  link::SecretKey secretKey{};
  ~SiteKeys() { sodium_memzero(secretKey.data(), secretKey.size()); }
};

std::optional<SiteKeys> ReadSiteKeys(const SiteLayout& site, std::string* error) {
  // libsodium has to be started before SignFile signs or verifies. Both signing entry points get
  // their keys here, so neither starts it itself.
  if (!link::StartSodium()) {
    *error = "libsodium cannot start (no source of randomness)";
    return std::nullopt;
  }
  const auto publicKey = ReadKeyFile<link::kSigningKeyLength>(site.SigningPublicKey(), error);
  if (!publicKey) return std::nullopt;
  auto secretKey = ReadKeyFile<link::kSecretKeyLength>(site.SigningSecretKey(), error);
  if (!secretKey) return std::nullopt;
  std::optional<SiteKeys> keys(std::in_place);
  keys->publicKey = *publicKey;
  keys->secretKey = *secretKey;
  // ~SiteKeys wipes only the copy inside keys; this one, handed over by ReadKeyFile, has to be
  // wiped by hand.
  sodium_memzero(secretKey->data(), secretKey->size());
  return keys;
}

// Signs the file and puts its signature, path + ".sig", in place.
std::optional<SignedModule> SignFile(const SiteLayout& site, const std::string& path,
                                     const SiteKeys& keys, std::string* error) {
  const auto bytes = ReadWholeFile(path, error);
  if (!bytes) return std::nullopt;
  const link::Signature signature = link::SignModule(*bytes, keys.secretKey);
  // The check comes before ReplaceFile, so when the two keys do not match, an earlier .sig stays
  // as it was.
  if (!link::VerifyModule(*bytes, signature, keys.publicKey)) {
    *error = site.SigningSecretKey() + " and " + site.SigningPublicKey() +
             " are not one key pair; " + path + " was not signed";
    return std::nullopt;
  }
  if (!ReplaceFile(path + ".sig", signature, kPublicFileMode, error)) return std::nullopt;
  return SignedModule{.path = path,
                      .size = bytes->size(),
                      .keyFingerprint = link::KeyFingerprint(keys.publicKey),
                      .signatureStart = link::Hex(std::span(signature).first(8))};
}

}  // namespace

bool MakeSigningKeys(const SiteLayout& site, std::string* error) {
  if (!link::StartSodium()) {
    *error = "libsodium cannot start (no source of randomness)";
    return false;
  }
  link::SigningKeyPair pair = link::GenerateSigningKey();
  const bool made = WriteNewFile(site.SigningSecretKey(), pair.secretKey, kSecretFileMode, error) &&
                    WriteNewFile(site.SigningPublicKey(), pair.publicKey, kPublicFileMode, error);
  sodium_memzero(pair.secretKey.data(), pair.secretKey.size());
  if (!made) unlink(site.SigningSecretKey().c_str());
  return made;
}

std::optional<SignedModule> SignTerminalModule(const SiteLayout& site, std::string* error) {
  std::optional<SiteKeys> keys = ReadSiteKeys(site, error);
  if (!keys) return std::nullopt;
  return SignFile(site, site.Module(kTerminalModuleFile), *keys, error);
}

std::optional<std::vector<SignedModule>> SignSiteFiles(const SiteLayout& site, std::string* error) {
  std::vector<std::string> present;
  for (std::string_view name : link::kSiteFileNames) {
    const std::string path = site.Module(std::string(name));
    // Only existence is asked here. A file that is there but cannot be read makes SignFile fail
    // later instead of being passed over.
    if (access(path.c_str(), F_OK) == 0) present.push_back(path);
  }
  std::vector<SignedModule> signedFiles;
  // Leaving before ReadSiteKeys lets a site without such files succeed even when it has no keys;
  // the result is an empty list, not nullopt.
  if (present.empty()) return signedFiles;
  std::optional<SiteKeys> keys = ReadSiteKeys(site, error);
  if (!keys) return std::nullopt;
  for (const std::string& path : present) {
    std::optional<SignedModule> one = SignFile(site, path, *keys, error);
    // The first failure ends the run. Signatures already put in place for earlier files stay on
    // disk, though the caller gets no list of them.
    if (!one) return std::nullopt;
    signedFiles.push_back(std::move(*one));
  }
  return signedFiles;
}

std::optional<SignedSiteFile> ReadSignedSiteFile(const std::string& path,
                                                 const link::SigningKey& key, std::string* why) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    *why = PathError(path);
    return std::nullopt;
  }
  if (status.st_size == 0) {
    *why = "it is empty";
    return std::nullopt;
  }
  // Checked before the read, so that a huge file is refused without being loaded into memory.
  if (status.st_size > static_cast<off_t>(link::kMaxSiteFileSize)) {
    *why = "it is " + std::to_string(status.st_size) + " bytes, callers take at most " +
           std::to_string(link::kMaxSiteFileSize);
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(path, why);
  if (!bytes) return std::nullopt;
  // The file may have grown or been emptied between stat and the read, so the limits are applied
  // again to what was really read.
  if (bytes->empty() || bytes->size() > link::kMaxSiteFileSize) {
    *why = "it changed while being read";
    return std::nullopt;
  }
  const std::string signaturePath = path + ".sig";
  // Only ENOENT is called missing. After another error, such as a directory that may not be
  // searched, the read below reports the cause.
  if (access(signaturePath.c_str(), F_OK) != 0 && errno == ENOENT) {
    *why = "its signature is missing; bbsd sign makes one";
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> signature = ReadWholeFile(signaturePath, why);
  if (!signature) return std::nullopt;
  SignedSiteFile file{.bytes = std::move(*bytes)};
  // This has to come before the copy: file.signature has a fixed size, and a longer .sig would be
  // written past its end.
  if (signature->size() != link::kSignatureLength) {
    *why = "its signature is wrong; bbsd sign makes one";
    return std::nullopt;
  }
  std::copy(signature->begin(), signature->end(), file.signature.begin());
  // The bytes verified are the very ones returned, so a change on disk after the read does not
  // reach the caller.
  if (!link::VerifyModule(file.bytes, file.signature, key)) {
    *why = "its signature is wrong; bbsd sign makes one";
    return std::nullopt;
  }
  return file;
}

}  // namespace zeb::bbsd
