// The terminal's periodic step (PLUGPROCESS): one send per step. The
// opening exchange's two steps come first (Hello; then Ready and the option
// window); after them each step sends the next of the caller's queued
// requests (requests.h), an open mail list's refresh among them when it is
// due (folder_refresh.h). Each step first writes the folder records that
// arrived since the last one (transfers.h) and shows the progress text
// the display skipped, if any (progress.h).
#include "proto/commands.h"
#include "terminal/session/folder_refresh.h"
#include "terminal/session/progress.h"
#include "terminal/session/requests.h"
#include "terminal/session/session_steps.h"
#include "terminal/session/terminal_session.h"
#include "terminal/session/transfers.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {

using proto::Command;

std::int16_t StepTerminal(std::uint32_t session) {
  TerminalSession& s = Session();
  WriteReceivedRecords();
  ShowHiddenSpin();
  switch (s.state) {
    case TerminalState::Opening:
      SendPacketAs(session, Command::Hello, 0);
      break;
    case TerminalState::MainWindow:
      SendPacketAs(session, Command::Ready, 0);
      OpenOptionWindow();
      break;
    case TerminalState::Idle:
      RefreshFolderWhenDue(MonotonicNow());
      SendNextRequest(session);
      return 0;
    default:
      return 0;
  }
  s.state = TerminalState::Idle;
  return 0;
}

}  // namespace zeb::terminal
