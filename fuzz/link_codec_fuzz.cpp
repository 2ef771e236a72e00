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
// differently by the other end); the dialogue takes a frame only from the
// side that may send it, moves only along the edges of the handshake's
// table, and leaves its phase as it was when it refuses a frame.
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
using link::Phase;
using link::Side;

// The side that sends frames of a kind; Packet and Leave come from either.
std::optional<Side> OwnerOf(FrameKind kind) {
  switch (kind) {
    case FrameKind::Hello:
    case FrameKind::Login:
    case FrameKind::ModuleReport:
    case FrameKind::SiteFileReport:
      return Side::Terminal;
    case FrameKind::Packet:
    case FrameKind::Leave:
      return std::nullopt;
    default:
      return Side::Server;
  }
}

// The edges of the handshake: a frame of the kind taken in phase `from`
// may lead to phase `to`.
bool IsEdge(Phase from, FrameKind kind, Phase to) {
  if (kind == FrameKind::Leave) return from != Phase::Closed && to == Phase::Closed;
  if (kind == FrameKind::Refused) return from < Phase::Running && to == Phase::Closed;
  const auto edge = [&](Phase a, FrameKind k, Phase b) { return from == a && kind == k && to == b; };
  return edge(Phase::AwaitHello, FrameKind::Hello, Phase::AwaitWelcome) ||
         edge(Phase::AwaitWelcome, FrameKind::Welcome, Phase::AwaitLogin) ||
         edge(Phase::AwaitLogin, FrameKind::Login, Phase::AwaitLoginAnswer) ||
         edge(Phase::AwaitLoginAnswer, FrameKind::LoginAccepted, Phase::ModuleCheck) ||
         edge(Phase::ModuleCheck, FrameKind::ModuleQuery, Phase::AwaitReport) ||
         edge(Phase::ModuleCheck, FrameKind::SiteFileQuery, Phase::AwaitSiteFileReport) ||
         edge(Phase::ModuleCheck, FrameKind::Enter, Phase::Running) ||
         edge(Phase::AwaitReport, FrameKind::ModuleReport, Phase::AwaitVerdict) ||
         edge(Phase::AwaitSiteFileReport, FrameKind::SiteFileReport, Phase::AwaitVerdict) ||
         edge(Phase::AwaitVerdict, FrameKind::ModuleVerdict, Phase::ModuleCheck) ||
         edge(Phase::AwaitVerdict, FrameKind::ModuleVerdict, Phase::Transfer) ||
         edge(Phase::Transfer, FrameKind::ModuleChunk, Phase::Transfer) ||
         edge(Phase::Transfer, FrameKind::ModuleChunk, Phase::AwaitSignature) ||
         edge(Phase::AwaitSignature, FrameKind::ModuleSignature, Phase::ModuleCheck) ||
         edge(Phase::Running, FrameKind::Packet, Phase::Running);
}

bool Offer(link::Dialogue& dialogue, Side from, const link::Frame& frame) {
  const Phase before = dialogue.phase();
  std::string why;
  const bool taken = dialogue.Accept(from, frame, &why);
  if (taken) {
    Require(IsEdge(before, frame.kind, dialogue.phase()), "the dialogue moves along its table");
  } else {
    Require(dialogue.phase() == before, "a frame out of turn leaves the phase");
    Require(!why.empty(), "a frame out of turn is told why");
  }
  return taken;
}

// The frame from the side that may not send it, which must be refused,
// then from the one that may (alternating for frames of either side).
void CheckDialogue(link::Dialogue& dialogue, const link::Frame& frame, std::size_t frames) {
  const std::optional<Side> owner = OwnerOf(frame.kind);
  if (owner) {
    const Side other = *owner == Side::Server ? Side::Terminal : Side::Server;
    Require(!Offer(dialogue, other, frame), "a frame from the side that may not send it");
    Offer(dialogue, *owner, frame);
  } else {
    Offer(dialogue, frames % 2 == 0 ? Side::Terminal : Side::Server, frame);
  }
}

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
    case FrameKind::SiteFileQuery: return Roundtrip(frame, link::DecodeSiteFileQuery(body));
    case FrameKind::SiteFileReport: return Roundtrip(frame, link::DecodeSiteFileReport(body));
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
      CheckDialogue(dialogue, frame, frames);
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
