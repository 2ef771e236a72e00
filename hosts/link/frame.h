// The frames of the link between bbsd and bbsterm: what travels inside the
// TLS connection. Every frame is a kind, a length and that many bytes:
//
//   offset  width  field   meaning
//   0       1      kind    FrameKind below
//   1       2      length  n, the body's length in bytes, little-endian
//   3       n      body    the kind's message (messages.h)
//
// Each kind has a largest legal body (MaxBodyLength); a header that names an
// unknown kind or a longer body is an error the moment its three bytes have
// arrived, so a reader never waits for, buffers or reads past a frame it
// would refuse. Module packets (kind Packet) are carried whole, one per
// frame, in the order they were sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::link {

// The link's versions: 1 checks and sends the terminal module; 2 also
// offers the site's own files beside it (SiteFileQuery, SiteFileReport). A
// terminal speaks kLinkVersion; a server serves every version from
// kOldestLinkVersion up, each to the terminal that speaks it.
inline constexpr std::uint16_t kLinkVersion = 2;
inline constexpr std::uint16_t kOldestLinkVersion = 1;
inline constexpr std::uint16_t kSiteFilesVersion = 2;
inline constexpr std::size_t kHeaderLength = 3;

enum class FrameKind : std::uint8_t {
  Hello = 1,             // terminal: the link version it speaks
  Welcome = 2,           // server: its link version, site name, module-signing key
  Login = 3,             // terminal: user name and password
  LoginAccepted = 4,     // server: the caller's user id and handle
  Refused = 5,           // server: why the connection ends before the session runs
  ModuleQuery = 6,       // server: a module the terminal needs
  ModuleReport = 7,      // terminal: the version of its copy of that module, or none
  ModuleVerdict = 8,     // server: the verdict on that copy; a size > 0 announces a transfer
  ModuleChunk = 9,       // server: the next piece of the module being transferred
  ModuleSignature = 10,  // server: Ed25519 signature of the transferred module
  Enter = 11,            // server: the module to load and enter; module packets follow
  Packet = 12,           // either side: one module packet
  Leave = 13,            // either side: the session ends
  SiteFileQuery = 14,    // server (version 2): a file of the site the terminal may take
  SiteFileReport = 15,   // terminal (version 2): the signature of its copy, or none
};

// The largest body a frame of this kind may carry.
std::size_t MaxBodyLength(FrameKind kind);
// "Hello", "Packet", ...; "kind N" for a value that is no kind.
std::string KindName(std::uint8_t kind);
bool IsKnownKind(std::uint8_t kind);

struct Frame {
  FrameKind kind = FrameKind::Hello;
  std::vector<std::uint8_t> body;
};

// Header and body; the body must not exceed MaxBodyLength(kind).
void AppendFrame(std::vector<std::uint8_t>* out, FrameKind kind,
                 std::span<const std::uint8_t> body);
std::vector<std::uint8_t> EncodeFrame(FrameKind kind, std::span<const std::uint8_t> body);

// Takes frames out of a byte stream that arrives in pieces of any size.
// After an error the reader stays failed and yields nothing more.
class FrameReader {
 public:
  enum class Result { NeedMore, Frame, Error };

  void Feed(std::span<const std::uint8_t> bytes);
  // The next whole frame into *frame, or NeedMore, or Error with the reason
  // in error() ("unknown frame kind 77", "Packet frame of 900 bytes, the
  // limit is 250").
  Result Next(Frame* frame);
  const std::string& error() const { return error_; }
  // Bytes received but not yet returned as frames.
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::vector<std::uint8_t> buffer_;
  std::size_t start_ = 0;
  std::string error_;
};

}  // namespace zeb::link
