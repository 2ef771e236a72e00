// The site's module-signing key and the terminal module's signature; see
// module_signing.h.
#include "hosts/server/bbsd/module_signing.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>

#include "hosts/link/module_signature.h"
#include "hosts/server/bbsd/site_files.h"

namespace zeb::bbsd {
namespace {

// The file's bytes when it holds exactly N of them.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ReadKeyFile(const std::string& path,
                                                       std::string* error) {
  // Used for both halves of the key pair; a file of another size gives no key and an error with
  // both lengths.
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
  // The bytes may be the secret key, so this copy is wiped whether or not it had the right size.
  sodium_memzero(bytes->data(), bytes->size());
  return key;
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
  // The secret key is wiped from memory on success and on failure alike, before the function can
  // return.
  sodium_memzero(pair.secretKey.data(), pair.secretKey.size());
  if (!made) unlink(site.SigningSecretKey().c_str());
  return made;
}

// Reads the module, the public key and the secret key in turn, each only when the one before was
// read, so *error keeps the first failure. The secret key comes last and is not loaded when there
// is nothing to sign or to check against.
std::optional<SignedModule> SignTerminalModule(const SiteLayout& site, std::string* error) {
  if (!link::StartSodium()) {
    *error = "libsodium cannot start (no source of randomness)";
    return std::nullopt;
  }
  SignedModule signedModule{.path = site.Module(kTerminalModuleFile)};
  const auto module = ReadWholeFile(signedModule.path, error);
  const auto publicKey =
      module ? ReadKeyFile<link::kSigningKeyLength>(site.SigningPublicKey(), error) : std::nullopt;
  auto secretKey = publicKey ? ReadKeyFile<link::kSecretKeyLength>(site.SigningSecretKey(), error)
                             : std::nullopt;
  if (!secretKey) return std::nullopt;
  const link::Signature signature = link::SignModule(*module, *secretKey);
  // Wiped as soon as the signature exists, so none of the returns below leaves the key in this
  // variable.
  sodium_memzero(secretKey->data(), secretKey->size());
  // Signing succeeds with any secret key; only this check shows that the public key belongs to it.
  // A failure returns before ReplaceFile, so the signature file in place is untouched.
  if (!link::VerifyModule(*module, signature, *publicKey)) {
    *error = site.SigningSecretKey() + " and " + site.SigningPublicKey() +
             " are not one key pair; the module was not signed";
    return std::nullopt;
  }
  if (!ReplaceFile(site.ModuleSignature(kTerminalModuleFile), signature, kPublicFileMode, error)) {
    return std::nullopt;
  }
  // The remaining fields are filled only after the new signature is in place.
  signedModule.size = module->size();
  signedModule.keyFingerprint = link::KeyFingerprint(*publicKey);
  signedModule.signatureStart = link::Hex(std::span(signature).first(8));
  return signedModule;
}

}  // namespace zeb::bbsd
