// Signed terminal modules; see module_signature.h.
#include "hosts/link/module_signature.h"

#include <sodium.h>

namespace zeb::link {

// sodium_init returns 0 on the first start, 1 when already started and -1 on failure, so a
// repeated call still counts as success.
bool StartSodium() { return sodium_init() >= 0; }

SigningKeyPair GenerateSigningKey() {
  SigningKeyPair pair;
  crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
  return pair;
}

Signature SignModule(std::span<const std::uint8_t> module, const SecretKey& secretKey) {
  Signature signature{};
  // The null argument declines the signature's length, which is fixed for a detached Ed25519
  // signature.
  crypto_sign_detached(signature.data(), nullptr, module.data(), module.size(),
                       secretKey.data());
  return signature;
}

bool VerifyModule(std::span<const std::uint8_t> module, const Signature& signature,
                  const SigningKey& publicKey) {
  return crypto_sign_verify_detached(signature.data(), module.data(), module.size(),
                                     publicKey.data()) == 0;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  // sodium_bin2hex also writes a terminator, so 32 bytes need room for 65 characters; pop_back
  // then leaves 64.
  std::string text(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
  text.pop_back();
  return text;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> ParseHex(std::string_view text) {
  std::array<std::uint8_t, N> bytes{};
  std::size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, sodium_hex2bin stops at the first non-hex character without
  // reporting an error, so the length and end checks are what refuse such a text.
  if (text.size() != 2 * N ||
      sodium_hex2bin(bytes.data(), N, text.data(), text.size(), nullptr, &length, &end) != 0 ||
      length != N || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return bytes;
}

// The template's body is visible only here, so other sources can link just these two sizes; a new
// size needs its own line.
template std::optional<std::array<std::uint8_t, 32>> ParseHex<32>(std::string_view);
template std::optional<std::array<std::uint8_t, 64>> ParseHex<64>(std::string_view);

std::optional<std::array<std::uint8_t, 32>> ParseHex32(std::string_view text) {
  return ParseHex<32>(text);
}

std::string KeyFingerprint(const SigningKey& key) {
  std::array<std::uint8_t, 8> hash{};
  crypto_generichash(hash.data(), hash.size(), key.data(), key.size(), nullptr, 0);
  return Hex(hash);
}

}  // namespace zeb::link
