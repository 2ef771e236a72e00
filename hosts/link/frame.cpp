// Frames of the link; see frame.h.
#include "hosts/link/frame.h"

#include <cassert>

#include "proto/little_endian.h"
#include "proto/packet.h"

namespace zeb::link {
namespace {

// What the messages of messages.h can hold at most; a module piece is
// sized so that it fills one TLS record.
constexpr std::size_t kMaxChunk = 16384;

}  // namespace

// Compares only with the first and last enumerators, so the FrameKind values must stay contiguous.
// A kind added after SiteFileReport has to replace the upper bound here, and needs a case in
// MaxBodyLength and a name in KindName.
bool IsKnownKind(std::uint8_t kind) {
  return kind >= static_cast<std::uint8_t>(FrameKind::Hello) &&
         kind <= static_cast<std::uint8_t>(FrameKind::SiteFileReport);
}

// Each sum follows the fields of the kind's message, with 2 for the length in front of every text:
// Login is 2 + 64 + 2 + 256 = 324. The numbers are written out, so they must be changed together
// with the limits in messages.h.
std::size_t MaxBodyLength(FrameKind kind) {
  switch (kind) {
    case FrameKind::Hello: return 2;
    case FrameKind::Welcome: return 2 + 32 + 2 + 255;
    case FrameKind::Login: return 2 + 64 + 2 + 256;
    case FrameKind::LoginAccepted: return 4 + 2 + 255;
    case FrameKind::Refused: return 2 + 512;
    case FrameKind::ModuleQuery: return 2 + 254;
    case FrameKind::ModuleReport: return 2 + 254 + 1 + 52 + 4 * (2 + 63);
    case FrameKind::ModuleVerdict: return 2 + 254 + 1 + 4;
    case FrameKind::ModuleChunk: return kMaxChunk;
    case FrameKind::ModuleSignature: return 64;
    case FrameKind::Enter: return 2 + 254;
    case FrameKind::Packet: return proto::kMaxPacket;
    case FrameKind::Leave: return 2 + 512;
    case FrameKind::SiteFileQuery: return 2 + 254;
    case FrameKind::SiteFileReport: return 2 + 254 + 1 + 64;
  }
  // Reached only by a value that is no enumerator; such a frame may carry nothing.
  return 0;
}

std::string KindName(std::uint8_t kind) {
  static constexpr const char* kNames[] = {
      "Hello",       "Welcome",      "Login",         "LoginAccepted", "Refused",
      "ModuleQuery", "ModuleReport", "ModuleVerdict", "ModuleChunk",   "ModuleSignature",
      "Enter",       "Packet",       "Leave",         "SiteFileQuery", "SiteFileReport"};
  if (!IsKnownKind(kind)) return "kind " + std::to_string(kind);
  // Kinds count from 1 and the array from 0: SiteFileReport (15) reads kNames[14]. The names must
  // keep the order of the enum.
  return kNames[kind - 1];
}

void AppendFrame(std::vector<std::uint8_t>* out, FrameKind kind,
                 std::span<const std::uint8_t> body) {
  assert(body.size() <= MaxBodyLength(kind));
  const std::size_t at = out->size();
  // Frames already in *out stay in front of the new one. The position is kept as an index because
  // growing may move the storage; for the same reason body must not point into *out.
  out->resize(at + kHeaderLength);
  (*out)[at] = static_cast<std::uint8_t>(kind);
  proto::StoreU16(out->data() + at + 1, static_cast<std::uint16_t>(body.size()));
  out->insert(out->end(), body.begin(), body.end());
}

std::vector<std::uint8_t> EncodeFrame(FrameKind kind, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> out;
  out.reserve(kHeaderLength + body.size());
  AppendFrame(&out, kind, body);
  return out;
}

void FrameReader::Feed(std::span<const std::uint8_t> bytes) {
  // A failed reader drops further input, so its buffer stops growing.
  if (!error_.empty()) return;
  // Drop what was consumed before the buffer grows again.
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > 65536) {
    // Erasing moves the unread tail to the front, so it waits until more than 65536 consumed bytes
    // have piled up instead of running for every frame.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

FrameReader::Result FrameReader::Next(Frame* frame) {
  if (!error_.empty()) return Result::Error;
  if (buffered() < kHeaderLength) return Result::NeedMore;
  const std::uint8_t* header = buffer_.data() + start_;
  if (!IsKnownKind(header[0])) {
    error_ = "unknown frame kind " + std::to_string(header[0]);
    return Result::Error;
  }
  const auto kind = static_cast<FrameKind>(header[0]);
  const std::size_t length = proto::LoadU16(header + 1);
  if (length > MaxBodyLength(kind)) {
    error_ = KindName(header[0]) + " frame of " + std::to_string(length) +
             " bytes, the limit is " + std::to_string(MaxBodyLength(kind));
    return Result::Error;
  }
  // A header announcing 5 bytes needs 8 in the buffer. With 7, start_ stays where it is and the
  // next call reads the same header again.
  if (buffered() < kHeaderLength + length) return Result::NeedMore;
  const std::uint8_t* body = header + kHeaderLength;
  frame->kind = kind;
  // Copied out, because a later Feed may move or drop these bytes.
  frame->body.assign(body, body + length);
  start_ += kHeaderLength + length;
  return Result::Frame;
}

}  // namespace zeb::link
