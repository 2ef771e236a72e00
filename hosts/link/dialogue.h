// The order of frames on a link, the same for both ends: each end passes
// every frame it sends and every frame it receives through one Dialogue,
// which says whether the frame may come now and moves the link on.
//
//   phase            frame (from)                 next phase
//   AwaitHello       Hello (terminal)             AwaitWelcome
//   AwaitWelcome     Welcome (server)             AwaitLogin
//   AwaitLogin       Login (terminal)             AwaitLoginAnswer
//   AwaitLoginAnswer LoginAccepted (server)       ModuleCheck
//   ModuleCheck      ModuleQuery (server)         AwaitReport
//                    SiteFileQuery (server)       AwaitSiteFileReport  version 2
//                    Enter (server)               Running
//   AwaitReport      ModuleReport (terminal)      AwaitVerdict     same name as asked
//   AwaitSiteFileReport
//                    SiteFileReport (terminal)    AwaitVerdict     same name as asked
//   AwaitVerdict     ModuleVerdict, size 0        ModuleCheck      same name as asked
//                    ModuleVerdict, size n > 0    Transfer         a site file: n at most
//                                                                  kMaxSiteFileSize, and
//                                                                  not one the terminal
//                                                                  does not take
//   Transfer         ModuleChunk (server)         Transfer, then AwaitSignature
//                                                 once n bytes have come, no more
//   AwaitSignature   ModuleSignature (server)     ModuleCheck
//   Running          Packet (either side)         Running
//   before Running   Refused (server)             Closed
//   any phase        Leave (either side)          Closed
//
// The version is the Welcome's: the one the terminal's Hello asked for, which
// the server serves. A link of version 1 knows no SiteFileQuery, so a
// terminal of version 1 never meets one. On version 2 the server offers
// every file of the site it has (site_file_names.h), each once, after the
// modules; a file it cannot hand out is still offered, and answered with a
// verdict of size 0. So a file not offered by the Enter is no longer the
// site's, and the terminal drops its copy.
//
// Anything else — a frame from the wrong side, out of its phase, with a body
// that does not decode, or a chunk past the announced size — is out of turn:
// Accept returns false with the reason in *why, and the end that received it
// closes the connection.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/link/frame.h"

namespace zeb::link {

enum class Side { Server, Terminal };

enum class Phase {
  AwaitHello,
  AwaitWelcome,
  AwaitLogin,
  AwaitLoginAnswer,
  ModuleCheck,
  AwaitReport,
  AwaitSiteFileReport,
  AwaitVerdict,
  Transfer,
  AwaitSignature,
  Running,
  Closed,
};

const char* PhaseName(Phase phase);

class Dialogue {
 public:
  bool Accept(Side from, const Frame& frame, std::string* why);

  Phase phase() const { return phase_; }
  bool running() const { return phase_ == Phase::Running; }
  bool closed() const { return phase_ == Phase::Closed; }
  // The link version of the Welcome; 0 before it.
  std::uint16_t version() const { return version_; }
  // The module or site file asked about last (ModuleQuery, SiteFileQuery),
  // for the report and verdict.
  const std::string& module() const { return module_; }
  bool askedSiteFile() const { return siteFile_; }
  // Bytes of the transfer still to come.
  std::uint32_t remaining() const { return remaining_; }

 private:
  bool Move(Side from, const Frame& frame);
  bool MoveInModuleCheck(Side from, const Frame& frame);
  bool MoveOnSiteFileReport(Side from, const Frame& frame);
  bool MoveOnVerdict(const Frame& frame);
  bool MoveOnChunk(const Frame& frame);

  Phase phase_ = Phase::AwaitHello;
  std::uint16_t version_ = 0;
  std::string module_;
  bool siteFile_ = false;
  bool notTaken_ = false;  // the terminal does not take the site file asked about
  std::uint32_t remaining_ = 0;
};

}  // namespace zeb::link
