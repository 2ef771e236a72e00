// The order of frames on a link; see dialogue.h.
#include "hosts/link/dialogue.h"

#include "hosts/link/messages.h"

namespace zeb::link {
namespace {

const char* SideName(Side side) { return side == Side::Server ? "server" : "terminal"; }

// Compares kind and sender only; the body is left to the caller, which pairs this with the
// matching Decode call.
bool Is(const Frame& frame, FrameKind kind, Side from, Side side) {
  return frame.kind == kind && from == side;
}

}  // namespace

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::AwaitHello: return "waiting for Hello";
    case Phase::AwaitWelcome: return "waiting for Welcome";
    case Phase::AwaitLogin: return "waiting for Login";
    case Phase::AwaitLoginAnswer: return "waiting for the login's answer";
    case Phase::ModuleCheck: return "checking modules";
    case Phase::AwaitReport: return "waiting for a ModuleReport";
    case Phase::AwaitSiteFileReport: return "waiting for a SiteFileReport";
    case Phase::AwaitVerdict: return "waiting for a ModuleVerdict";
    case Phase::Transfer: return "transferring a module";
    case Phase::AwaitSignature: return "waiting for a ModuleSignature";
    case Phase::Running: return "running";
    case Phase::Closed: return "closed";
  }
  // Reached only by a value outside the enumerators; as the switch has no default, compilers can
  // warn when a new phase has no name here.
  return "?";
}

// Tries Leave, then Refused, then whatever Move allows in the current phase. A refused frame
// changes no state, since each step assigns its fields only after its checks have passed. The
// reason is written only on refusal, and why may be null.
bool Dialogue::Accept(Side from, const Frame& frame, std::string* why) {
  if (phase_ != Phase::Closed) {
    // Passing from twice makes the side test hold for either end. A Leave whose body does not
    // decode goes on to Move, which has no step for it.
    if (Is(frame, FrameKind::Leave, from, from) && DecodeLeave(frame.body)) {
      phase_ = Phase::Closed;
      return true;
    }
    // This relies on the enumerators' order: in a phase declared before Running the server may
    // refuse the link, in a later one it may not.
    if (phase_ < Phase::Running && Is(frame, FrameKind::Refused, from, Side::Server) &&
        DecodeRefused(frame.body)) {
      phase_ = Phase::Closed;
      return true;
    }
    if (Move(from, frame)) return true;
  }
  if (why != nullptr) {
    *why = KindName(static_cast<std::uint8_t>(frame.kind)) + " from the " + SideName(from) +
           " out of turn (" + PhaseName(phase_) + ")";
  }
  return false;
}

bool Dialogue::Move(Side from, const Frame& frame) {
  switch (phase_) {
    case Phase::AwaitHello:
      if (!Is(frame, FrameKind::Hello, from, Side::Terminal) || !DecodeHello(frame.body)) break;
      phase_ = Phase::AwaitWelcome;
      return true;
    case Phase::AwaitWelcome: {
      if (!Is(frame, FrameKind::Welcome, from, Side::Server)) break;
      const auto welcome = DecodeWelcome(frame.body);
      if (!welcome) break;
      version_ = welcome->version;
      phase_ = Phase::AwaitLogin;
      return true;
    }
    case Phase::AwaitLogin:
      if (!Is(frame, FrameKind::Login, from, Side::Terminal) || !DecodeLogin(frame.body)) break;
      phase_ = Phase::AwaitLoginAnswer;
      return true;
    case Phase::AwaitLoginAnswer:
      if (!Is(frame, FrameKind::LoginAccepted, from, Side::Server) ||
          !DecodeLoginAccepted(frame.body)) {
        break;
      }
      phase_ = Phase::ModuleCheck;
      return true;
    case Phase::ModuleCheck:
      return MoveInModuleCheck(from, frame);
    case Phase::AwaitReport: {
      if (!Is(frame, FrameKind::ModuleReport, from, Side::Terminal)) break;
      const auto report = DecodeModuleReport(frame.body);
      if (!report || report->name != module_) break;
      phase_ = Phase::AwaitVerdict;
      return true;
    }
    case Phase::AwaitSiteFileReport:
      return MoveOnSiteFileReport(from, frame);
    case Phase::AwaitVerdict:
      // The side is checked here because MoveOnVerdict and MoveOnChunk are not told it.
      return from == Side::Server && MoveOnVerdict(frame);
    case Phase::Transfer:
      return from == Side::Server && MoveOnChunk(frame);
    case Phase::AwaitSignature:
      if (!Is(frame, FrameKind::ModuleSignature, from, Side::Server) ||
          !DecodeModuleSignature(frame.body)) {
        break;
      }
      phase_ = Phase::ModuleCheck;
      return true;
    case Phase::Running:
      // The phase stays as it is; a packet may come from either side, and only its length is
      // checked.
      return frame.kind == FrameKind::Packet && frame.body.size() >= kMinPacket;
    case Phase::Closed:
      break;
  }
  return false;
}

// The hub of the exchange: each query leads back here after its verdict or signature, until Enter
// ends the checks.
bool Dialogue::MoveInModuleCheck(Side from, const Frame& frame) {
  if (from != Side::Server) return false;
  if (frame.kind == FrameKind::ModuleQuery) {
    const auto query = DecodeModuleQuery(frame.body);
    if (!query) return false;
    module_ = query->name;
    // Cleared so that MoveOnVerdict does not hold a module to the site file limits, nor heed a
    // notTaken_ left from an earlier file.
    siteFile_ = false;
    phase_ = Phase::AwaitReport;
    return true;
  }
  if (frame.kind == FrameKind::SiteFileQuery && version_ >= kSiteFilesVersion) {
    const auto query = DecodeSiteFileQuery(frame.body);
    if (!query) return false;
    module_ = query->name;
    siteFile_ = true;
    phase_ = Phase::AwaitSiteFileReport;
    return true;
  }
  if (frame.kind == FrameKind::Enter && DecodeEnter(frame.body)) {
    phase_ = Phase::Running;
    return true;
  }
  return false;
}

bool Dialogue::MoveOnSiteFileReport(Side from, const Frame& frame) {
  if (!Is(frame, FrameKind::SiteFileReport, from, Side::Terminal)) return false;
  const auto report = DecodeSiteFileReport(frame.body);
  if (!report || report->name != module_) return false;
  notTaken_ = report->copy == SiteFileCopy::NotTaken;
  phase_ = Phase::AwaitVerdict;
  return true;
}

// The size alone picks the next phase; the verdict's own value is not looked at. Size 0 goes
// straight back to the queries, size 5 waits for 5 bytes of chunks.
bool Dialogue::MoveOnVerdict(const Frame& frame) {
  if (frame.kind != FrameKind::ModuleVerdict) return false;
  const auto verdict = DecodeModuleVerdict(frame.body);
  if (!verdict || verdict->name != module_) return false;
  if (siteFile_ && verdict->size > 0 && (notTaken_ || verdict->size > kMaxSiteFileSize)) {
    return false;
  }
  remaining_ = verdict->size;
  phase_ = remaining_ == 0 ? Phase::ModuleCheck : Phase::Transfer;
  return true;
}

bool Dialogue::MoveOnChunk(const Frame& frame) {
  if (frame.kind != FrameKind::ModuleChunk || frame.body.empty() ||
      frame.body.size() > remaining_) {
    return false;
  }
  // The check above keeps this from wrapping: with 5 bytes announced, a chunk of 3 leaves 2,
  // another of 3 is refused, and one of 2 leads on to the signature. As empty chunks are refused,
  // each accepted one makes progress.
  remaining_ -= static_cast<std::uint32_t>(frame.body.size());
  if (remaining_ == 0) phase_ = Phase::AwaitSignature;
  return true;
}

}  // namespace zeb::link
