// The signature editor ("Signature Editor", class "Signature"): the
// caller's signature in a multi-line field, with the switch that turns the
// signature on and off, printing, and closing with or without saving.
#include <algorithm>
#include <string>

#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/printing.h"
#include "terminal/ui/signature_file.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

void OnCreate(ui::Window window) {
  CreateButtons(window, {kSignatureSwitch, kPrint, kSaveAndClose});
  ui::CreateControl(window,
                    {.kind = ui::ControlKind::Edit,
                     .id = kText,
                     .style = ui::kStyleMultiLine | ui::kStyleBorder | ui::kStyleVScroll |
                              ui::kStyleHScroll | ui::kStyleAutoVScroll | ui::kStyleAutoHScroll});
  NoteCreated(kSignatureWindow, window,
              BuildWindowCommands(
                  window, {{kPrint, "&Print the signature file"},
                           {kCloseWithoutSaving, "&Do not Save signature and close this window"},
                           {kSaveAndClose, "&Save signature and close this window"}}));
  ui::SetToolTip(ui::GetControl(window, kSignatureSwitch), "Switch the signature on or off");
}

constexpr char kSwitchCaption[] = "Signature Option";

// The switch: the session's flag, the key in exzeb.ini ("Yes" / "No"), a
// word to the caller, and the button's face.
void Switch(ui::Window window) {
  TerminalSession& s = Session();
  s.signatureOn = s.signatureOn ? 0 : 1;
  ProfileWriteText("ZEB", "Signature", s.signatureOn ? "Yes" : "No", "exzeb.ini");
  ui::MessageBox(window,
                 s.signatureOn ? "Signature has been enabled" : "Signature has been disabled",
                 kSwitchCaption, ui::MessageBoxStyle::Ok);
  ui::Invalidate(ui::GetControl(window, kSignatureSwitch));
}

// Saves the text and closes; a text the buffer cannot hold is refused and
// the editor stays open with it.
void SaveAndClose(ui::Window window) {
  TerminalSession& s = Session();
  const std::string text = ui::GetText(ui::GetControl(window, kText));
  const std::size_t stored = StoredSignature(text).size();
  if (stored > kMaxSignature || text.size() > kMaxSignature) {
    const std::string why =
        IsAscii(text)
            ? FormatString("The signature is too long to be saved: %zu characters, at most %zu.",
                           stored, kMaxSignature)
            : FormatString(
                  "The signature is too long to be saved: it takes %zu bytes, at most %zu.",
                  std::max(stored, text.size()), kMaxSignature);
    ui::MessageBox(window, why.c_str(), s.caption, ui::MessageBoxStyle::Ok);
    return;
  }
  if (s.messageBuffer != nullptr) CopyText(s.messageBuffer, kMessageBufferSize, text);
  SaveSignature(text);
  ui::SendClose(window);
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kSignatureSwitch:
      Switch(window);
      break;
    case kPrint:
      PrintEditText(window, ui::GetControl(window, kText));
      break;
    case kSaveAndClose:
      SaveAndClose(window);
      break;
    case kCloseWithoutSaving:
      ui::SendClose(window);
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t SIGNATUREWINDOWPROC(std::uint32_t window,
                                             const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {
      .create = &OnCreate, .command = &OnCommand, .mainControl = kText};
  return HandleWindowMessage(kSignatureWindow, window, *message, kHandlers);
}
