/*
 * Exercises signing, verification and the hex helpers with freshly generated keys, so the tests
 * check relations between results and not fixed values. Each test starts libsodium first, because
 * key generation depends on it.
 */
#include "hosts/link/module_signature.h"

#include <gtest/gtest.h>

#include <vector>

namespace zeb::link {
namespace {

TEST(ModuleSignature, VerifiesOnlyTheSignedBytesWithTheSigningKey) {
  ASSERT_TRUE(StartSodium());
  const SigningKeyPair site = GenerateSigningKey();
  const SigningKeyPair other = GenerateSigningKey();
  std::vector<std::uint8_t> module(100000, 0x7F);
  const Signature signature = SignModule(module, site.secretKey);

  EXPECT_TRUE(VerifyModule(module, signature, site.publicKey));
  EXPECT_FALSE(VerifyModule(module, signature, other.publicKey));
  EXPECT_FALSE(VerifyModule(module, SignModule(module, other.secretKey), site.publicKey));
  // One flipped bit, 0x7F to 0x7E, deep inside the module must be enough to fail verification.
  module[54321] ^= 1;
  EXPECT_FALSE(VerifyModule(module, signature, site.publicKey));
  module.pop_back();
  EXPECT_FALSE(VerifyModule(module, signature, site.publicKey));
}

TEST(ModuleSignature, HexRoundTripsAndRefusesAnythingElse) {
  ASSERT_TRUE(StartSodium());
  const SigningKey key = GenerateSigningKey().publicKey;
  const std::string hex = Hex(key);
  EXPECT_EQ(hex.size(), 64u);
  EXPECT_EQ(ParseHex32(hex), key);
  // The refused texts have 63 digits, 66 digits, and the right length of 64 but no hex digit.
  EXPECT_FALSE(ParseHex32(hex.substr(1)));
  EXPECT_FALSE(ParseHex32(hex + "00"));
  EXPECT_FALSE(ParseHex32(std::string(64, 'g')));
  EXPECT_EQ(KeyFingerprint(key).size(), 16u);
  EXPECT_NE(KeyFingerprint(key), KeyFingerprint(GenerateSigningKey().publicKey));
}

}  // namespace
}  // namespace zeb::link
