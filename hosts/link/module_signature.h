// Signed terminal modules. A site signs its terminal module with an Ed25519
// key (libsodium's crypto_sign); the server sends the public key in its
// Welcome and the signature after the module's bytes, and a terminal loads a
// module only when the signature over all of its bytes verifies with the key
// it pinned for the site.
//
// Files of a site (bbsd) and of a caller's store (bbsterm):
//   module.key         64 bytes: the secret key (mode 0600)
//   module.pub         32 bytes: the public key
//   <module>.sig       64 bytes: the signature of <module>
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hosts/link/messages.h"

namespace zeb::link {

inline constexpr std::size_t kSecretKeyLength = 64;
using SecretKey = std::array<std::uint8_t, kSecretKeyLength>;

struct SigningKeyPair {
  SigningKey publicKey{};
  SecretKey secretKey{};
};

// False when libsodium cannot start (no source of randomness); every other
// call here needs it to have started. Safe to call more than once.
bool StartSodium();

SigningKeyPair GenerateSigningKey();
Signature SignModule(std::span<const std::uint8_t> module, const SecretKey& secretKey);
bool VerifyModule(std::span<const std::uint8_t> module, const Signature& signature,
                  const SigningKey& publicKey);

// Lower-case hexadecimal, and back (nothing for a text that is not hex of
// exactly N bytes).
std::string Hex(std::span<const std::uint8_t> bytes);
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ParseHex(std::string_view text);
std::optional<std::array<std::uint8_t, 32>> ParseHex32(std::string_view text);

// A short, stable name for a site's key: the first 16 hex digits of its
// BLAKE2b hash, safe as a directory name.
std::string KeyFingerprint(const SigningKey& key);

}  // namespace zeb::link
