// The messages the frames of the link carry (frame.h), one struct per kind,
// each encoded into a whole frame and decoded from a frame's body.
//
// Numbers are little-endian; a text is a 16-bit length and that many bytes,
// without terminator, and may hold no NUL byte (texts end up in C strings).
//
//   kind             body
//   Hello            u16 link version
//   Welcome          u16 link version, 32 bytes Ed25519 public key that
//                    signs the site's modules, text site name (<= 255)
//   Login            text user name (<= 64), text password (<= 256)
//   LoginAccepted    i32 user id, text handle (<= 255)
//   Refused          text reason (<= 512)
//   ModuleQuery      text module file name (<= 254)
//   ModuleReport     text module file name, u8 present (0 or 1); when
//                    present: 52 bytes fixed file information of the
//                    terminal's copy, then texts company, module, version
//                    and product of its version block (<= 63 each)
//   ModuleVerdict    text module file name, u8 verdict (0 current, 1 not
//                    compared, 3 differs), u32 size of the transfer that
//                    follows (0: none)
//   ModuleChunk      the next bytes of the module (1 to 16384)
//   ModuleSignature  64 bytes: Ed25519 signature of the whole module
//   SiteFileQuery    text file name (<= 254), a file of the site beside its
//                    module (site_file_names.h)
//   SiteFileReport   text file name, u8 copy (0 none, 1 held, 2 not taken:
//                    a file this terminal does not take); when held: 64
//                    bytes, the signature of the terminal's copy
//   Enter            text module file name to load
//   Packet           one module packet (3 to 250 bytes, proto/packet.h)
//   Leave            text reason (<= 512, may be empty)
//
// The answer to a SiteFileReport is a ModuleVerdict for the file (current
// when the terminal holds the copy the site's signature names; a size > 0
// announces the file, at most kMaxSiteFileSize bytes, in ModuleChunks and its
// ModuleSignature, as a module is sent).
//
// Decoders are strict: a body that is short, long, carries trailing bytes,
// a text over its limit or a NUL inside a text gives nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/link/frame.h"

namespace zeb::link {

inline constexpr std::size_t kSigningKeyLength = 32;
inline constexpr std::size_t kSignatureLength = 64;
inline constexpr std::size_t kFixedVersionLength = 52;
inline constexpr std::size_t kMaxUserName = 64;
inline constexpr std::size_t kMaxPassword = 256;
inline constexpr std::size_t kMaxModuleName = 254;
inline constexpr std::size_t kMaxDescription = 63;
inline constexpr std::size_t kMaxReason = 512;
inline constexpr std::size_t kMaxSiteName = 255;
inline constexpr std::size_t kMinPacket = 3;
// The largest module a server offers and a terminal accepts.
inline constexpr std::uint32_t kMaxModuleSize = 64u << 20;
// The largest site file a server offers and a terminal accepts.
inline constexpr std::uint32_t kMaxSiteFileSize = 1u << 20;

using SigningKey = std::array<std::uint8_t, kSigningKeyLength>;
using Signature = std::array<std::uint8_t, kSignatureLength>;

enum class Verdict : std::uint8_t { Current = 0, NotCompared = 1, Differs = 3 };

struct Hello {
  std::uint16_t version = kLinkVersion;
};

struct Welcome {
  std::uint16_t version = kLinkVersion;
  SigningKey signingKey{};
  std::string siteName;
};

struct Login {
  std::string user;
  std::string password;
};

struct LoginAccepted {
  std::int32_t userId = 0;
  std::string handle;
};

struct Refused {
  std::string reason;
};

struct ModuleQuery {
  std::string name;
};

struct ModuleReport {
  std::string name;
  bool present = false;
  std::array<std::uint8_t, kFixedVersionLength> fixedVersion{};
  std::string company;
  std::string module;
  std::string version;
  std::string product;
};

struct ModuleVerdict {
  std::string name;
  Verdict verdict = Verdict::NotCompared;
  std::uint32_t size = 0;
};

struct ModuleSignature {
  Signature signature{};
};

struct Enter {
  std::string name;
};

struct SiteFileQuery {
  std::string name;
};

enum class SiteFileCopy : std::uint8_t { None = 0, Held = 1, NotTaken = 2 };

struct SiteFileReport {
  std::string name;
  SiteFileCopy copy = SiteFileCopy::None;
  Signature signature{};  // of the copy held; sent only then
};

struct Leave {
  std::string reason;
};

// Whole frames, header included. Texts longer than their limit are cut to
// it, and a NUL ends a text, so whatever is encoded decodes.
std::vector<std::uint8_t> Encode(const Hello& m);
std::vector<std::uint8_t> Encode(const Welcome& m);
std::vector<std::uint8_t> Encode(const Login& m);
std::vector<std::uint8_t> Encode(const LoginAccepted& m);
std::vector<std::uint8_t> Encode(const Refused& m);
std::vector<std::uint8_t> Encode(const ModuleQuery& m);
std::vector<std::uint8_t> Encode(const ModuleReport& m);
std::vector<std::uint8_t> Encode(const ModuleVerdict& m);
std::vector<std::uint8_t> Encode(const ModuleSignature& m);
std::vector<std::uint8_t> Encode(const Enter& m);
std::vector<std::uint8_t> Encode(const Leave& m);
std::vector<std::uint8_t> Encode(const SiteFileQuery& m);
std::vector<std::uint8_t> Encode(const SiteFileReport& m);
// A piece of a module (at most 16384 bytes) and a module packet (3 to 250).
std::vector<std::uint8_t> EncodeChunk(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodePacket(std::span<const std::uint8_t> packet);
void AppendPacket(std::vector<std::uint8_t>* out, std::span<const std::uint8_t> packet);

std::optional<Hello> DecodeHello(std::span<const std::uint8_t> body);
std::optional<Welcome> DecodeWelcome(std::span<const std::uint8_t> body);
std::optional<Login> DecodeLogin(std::span<const std::uint8_t> body);
std::optional<LoginAccepted> DecodeLoginAccepted(std::span<const std::uint8_t> body);
std::optional<Refused> DecodeRefused(std::span<const std::uint8_t> body);
std::optional<ModuleQuery> DecodeModuleQuery(std::span<const std::uint8_t> body);
std::optional<ModuleReport> DecodeModuleReport(std::span<const std::uint8_t> body);
std::optional<ModuleVerdict> DecodeModuleVerdict(std::span<const std::uint8_t> body);
std::optional<ModuleSignature> DecodeModuleSignature(std::span<const std::uint8_t> body);
std::optional<Enter> DecodeEnter(std::span<const std::uint8_t> body);
std::optional<Leave> DecodeLeave(std::span<const std::uint8_t> body);
std::optional<SiteFileQuery> DecodeSiteFileQuery(std::span<const std::uint8_t> body);
std::optional<SiteFileReport> DecodeSiteFileReport(std::span<const std::uint8_t> body);

}  // namespace zeb::link
