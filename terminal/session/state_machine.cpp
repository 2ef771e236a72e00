// The terminal's periodic step (PLUGPROCESS): one send per step, chosen by
// the state, after which the terminal is idle again.
#include "platform/text/text.h"
#include "proto/commands.h"
#include "terminal/session/progress.h"
#include "terminal/session/session_steps.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {

using proto::Command;

std::int16_t StepTerminal(std::uint32_t session) {
  TerminalSession& s = Session();
  switch (s.state) {
    case TerminalState::Opening:
      SendPacketAs(session, Command::Hello, 0);
      break;
    case TerminalState::MainWindow:
      SendPacketAs(session, Command::Ready, 0);
      OpenOptionWindow();
      break;
    case TerminalState::FolderRequest:
      ShowStatus("May take a while...");
      SendPacketAs(session, Command::FolderRequest, 0);
      break;
    case TerminalState::ChangeNetId: {
      const std::string_view netId = FieldText(s.newNetId);
      SendPacketAs(session, Command::ChangeNetId, static_cast<std::uint16_t>(netId.size()), netId);
      break;
    }
    case TerminalState::Quit:
      SendPacketAs(session, Command::Exit, 0);
      break;
    case TerminalState::Idle:
    default:
      return 0;
  }
  s.state = TerminalState::Idle;
  return 0;
}

}  // namespace zeb::terminal
