// The signature editor ("Signature Editor", class "Signature"): the
// caller's signature in a multi-line field, with the switch that turns the
// signature on and off, printing, and closing with or without saving.
#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/printing.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

void OnCreate(ui::Window window) {
  CreateButtons(window, {kSignatureSwitch, kPrint, kSaveAndClose});
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kText,
                             .style = ui::kStyleMultiLine | ui::kStyleBorder | ui::kStyleVScroll |
                                      ui::kStyleHScroll | ui::kStyleAutoVScroll |
                                      ui::kStyleAutoHScroll});
  NoteCreated(kSignatureWindow, window,
              BuildWindowCommands(window, {{kPrint, "&Print the signature file"},
                              {kCloseWithoutSaving, "&Do not Save signature and close this window"},
                              {kSaveAndClose, "&Save signature and close this window"}}));
}

void OnCommand(ui::Window window, const ui::Message& message) {
  if (message.id == kCloseWithoutSaving) ui::SendClose(window);
  if (message.id == kPrint) PrintEditText(window, ui::GetControl(window, kText));
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t SIGNATUREWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate, .command = &OnCommand, .mainControl = kText};
  return HandleWindowMessage(kSignatureWindow, window, *message, kHandlers);
}
