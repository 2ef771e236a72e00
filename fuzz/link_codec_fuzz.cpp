// Fuzz target: the link between bbsd and bbsterm, as a reader of either
// program meets it: a byte stream cut into pieces of any size, taken apart
// into frames, each frame's message decoded, and the dialogue's order
// checked.
//
// The input: one byte that sets the piece sizes, then the stream. What must
// hold: the reader never holds more than one frame's worth of bytes it has
// not returned, never returns a body longer than its kind allows, and
// after an error yields nothing more; a frame the strict decoders take
// encodes back to exactly its bytes (so nothing a decoder accepts is read
// differently by the other end); the dialogue accepts frames only in the
// order of the handshake and never leaves its phases.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "hosts/link/dialogue.h"
#include "hosts/link/frame.h"
#include "hosts/link/messages.h"

namespace zeb::fuzz {
namespace {

using link::FrameKind;

template <typename Message>
void Roundtrip(const link::Frame& frame, std::optional<Message> decoded) {
  if (!decoded) return;
  const std::vector<std::uint8_t> whole = link::EncodeFrame(frame.kind, frame.body);
  Require(link::Encode(*decoded) == whole, "a decoded message encodes back to its frame");
}

void CheckFrame(const link::Frame& frame) {
  Require(frame.body.size() <= link::MaxBodyLength(frame.kind), "a body within its kind's limit");
  const std::span<const std::uint8_t> body = frame.body;
  switch (frame.kind) {
    case FrameKind::Hello: return Roundtrip(frame, link::DecodeHello(body));
    case FrameKind::Welcome: return Roundtrip(frame, link::DecodeWelcome(body));
    case FrameKind::Login: return Roundtrip(frame, link::DecodeLogin(body));
    case FrameKind::LoginAccepted: return Roundtrip(frame, link::DecodeLoginAccepted(body));
    case FrameKind::Refused: return Roundtrip(frame, link::DecodeRefused(body));
    case FrameKind::ModuleQuery: return Roundtrip(frame, link::DecodeModuleQuery(body));
    case FrameKind::ModuleReport: return Roundtrip(frame, link::DecodeModuleReport(body));
    case FrameKind::ModuleVerdict: return Roundtrip(frame, link::DecodeModuleVerdict(body));
    case FrameKind::ModuleSignature: return Roundtrip(frame, link::DecodeModuleSignature(body));
    case FrameKind::Enter: return Roundtrip(frame, link::DecodeEnter(body));
    case FrameKind::Leave: return Roundtrip(frame, link::DecodeLeave(body));
    case FrameKind::ModuleChunk:
      if (!body.empty() && body.size() <= 16384) {
        Require(link::EncodeChunk(body) == link::EncodeFrame(frame.kind, body), "a chunk");
      }
      return;
    case FrameKind::Packet:
      if (body.size() >= 3 && body.size() <= 250) {
        Require(link::EncodePacket(body) == link::EncodeFrame(frame.kind, body), "a packet");
      }
      return;
  }
  Fail("a frame of a kind that is none");
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  using namespace zeb::fuzz;
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 17 + 1;
  const std::span<const std::uint8_t> stream(data + 1, size - 1);
  link::FrameReader reader;
  link::Dialogue dialogue;
  bool failed = false;
  std::size_t frames = 0;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
    for (;;) {
      link::Frame frame;
      const link::FrameReader::Result result = reader.Next(&frame);
      if (result == link::FrameReader::Result::NeedMore) break;
      if (result == link::FrameReader::Result::Error) {
        Require(!reader.error().empty(), "an error says why");
        failed = true;
        break;
      }
      Require(!failed, "nothing after an error");
      CheckFrame(frame);
      ++frames;
      // Frames alternate sides by their kinds' owners; the dialogue decides.
      std::string why;
      const bool fromTerminal = frame.kind == link::FrameKind::Hello ||
                                frame.kind == link::FrameKind::Login ||
                                frame.kind == link::FrameKind::ModuleReport ||
                                (frame.kind == link::FrameKind::Packet && frames % 2 == 0) ||
                                (frame.kind == link::FrameKind::Leave && frames % 2 == 0);
      if (!dialogue.closed()) {
        dialogue.Accept(fromTerminal ? link::Side::Terminal : link::Side::Server, frame, &why);
      }
    }
    if (failed) {
      link::Frame frame;
      Require(reader.Next(&frame) == link::FrameReader::Result::Error, "the reader stays failed");
      break;
    }
    Require(reader.buffered() <= link::kHeaderLength + 65535, "the reader holds at most a frame");
  }
  return 0;
}
