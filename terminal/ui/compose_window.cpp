// The compose window ("Internet E-Mail Composer", class "MailCompose"): the
// post and close buttons, a To field that offers the site's and the
// caller's addresses as choices, a Subject field and the body. Posting
// (posting.h) closes the window; an attachment upload goes on after it on
// the server's answers.
//
// To and Subject scroll sideways rather than take no more than they show:
// the server takes 127 characters of each, and an address or subject must
// not be cut by the width of the caller's window.
//
// Where the server allows attachments, a third button (a paper clip) and
// the popup's "&Attach a file" (Alt+A) choose the file, "&Remove the
// attached file" (Alt+R) takes it off, and the band names the file chosen
// with its size, right of the buttons, so that the caller sees what goes
// out. Closing a composer that holds a mail asks first (composer.h).
#include <string>

#include "mail/decoded_view.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/address_choices.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/composer.h"
#include "terminal/ui/posting.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"

namespace zeb::terminal {
namespace {

constexpr MenuEntry kPostEntry{kPost, "&Post this mail"};
constexpr MenuEntry kAttachEntry{kAttach, "&Attach a file", 'A', ui::kModifierAlt};
constexpr MenuEntry kRemoveEntry{kRemoveAttachment, "&Remove the attached file", 'R',
                                 ui::kModifierAlt};
constexpr MenuEntry kCloseEntry{kClose, "&Close this window"};

// The attachment line: right of the buttons, clear of the logo.
constexpr int kLineTop = 13;
constexpr int kLineHeight = 16;
constexpr int kLineGap = 8;
constexpr int kLogoRoom = 40 + 15 + kLineGap;

ui::Window Control(int id) {
  return ui::GetControl(HandleOf(kMailComposeWindow), id);
}

int ButtonCount() {
  return Session().attachAllowed ? 3 : 2;
}

void CreateLabel(ui::Window window, const char* text, int y) {
  ui::CreateControl(window, {.kind = ui::ControlKind::Static,
                             .id = -1,
                             .text = text,
                             .style = ui::kStyleAlignRight,
                             .x = 8,
                             .y = y,
                             .width = 80,
                             .height = 36});
}

void CreateToField(ui::Window window) {
  const ui::Window to =
      ui::CreateControl(window, {.kind = ui::ControlKind::ComboBox,
                                 .id = kTo,
                                 .style = ui::kStyleBorder | ui::kStyleAutoHScroll});
  for (const std::string& address : AddressChoices()) ui::ComboAdd(to, address);
}

void CreateAttachmentLine(ui::Window window) {
  ui::CreateControl(window, {.kind = ui::ControlKind::Static,
                             .id = kAttachmentLine,
                             .text = "",
                             .style = ui::kStyleAlignLeft,
                             .x = 5 + kButtonSize * ButtonCount() + kLineGap,
                             .y = kLineTop,
                             .height = kLineHeight});
}

void OnCreate(ui::Window window) {
  Session().attachChosen = 0;
  if (Session().attachAllowed) {
    CreateButtons(window, {kPost, kClose, kAttach});
  } else {
    CreateButtons(window, {kPost, kClose});
  }
  CreateLabel(window, "To:", 52);
  CreateLabel(window, "Subject:", 86);
  CreateToField(window);
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kSubject,
                             .style = ui::kStyleBorder | ui::kStyleAutoHScroll});
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kBody,
                             .style = ui::kStyleMultiLine | ui::kStyleBorder | ui::kStyleVScroll |
                                      ui::kStyleAutoVScroll});
  if (Session().attachAllowed) CreateAttachmentLine(window);
  NoteCreated(kMailComposeWindow, window,
              Session().attachAllowed ? BuildWindowCommands(window, {kPostEntry, kAttachEntry,
                                                                     kRemoveEntry, kCloseEntry})
                                      : BuildWindowCommands(window, {kPostEntry, kCloseEntry}));
}

void OnSize(ui::Window, int width, int height) {
  ui::MoveWindow(Control(kTo), 100, 48, width - 105, 25, true);
  ui::MoveWindow(Control(kSubject), 100, 84, width - 105, 25, true);
  ui::MoveWindow(Control(kBody), 5, 120, width - 10, height - 125, true);
  const int left = 5 + kButtonSize * ButtonCount() + kLineGap;
  ui::MoveWindow(Control(kAttachmentLine), left, kLineTop,
                 width - kLogoRoom > left ? width - kLogoRoom - left : 0, kLineHeight, true);
}

void RemoveAttachment() {
  TerminalSession& s = Session();
  s.attachChosen = 0;
  s.attachPath[0] = '\0';
  ShowAttachmentLine();
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kPost:
      PostMail(window);
      break;
    case kAttach:
      if (!Session().attachAllowed) break;
      ChooseAttachment();
      ShowAttachmentLine();
      break;
    case kRemoveAttachment:
      RemoveAttachment();
      break;
    case kClose:
      ui::SendClose(window);
      break;
    default:
      break;
  }
}

void OnClose(ui::Window window) {
  if (!MayLoseComposedMail(window, "Close the composer and lose this mail?")) return;
  DiscardComposer();
}

// "report.pdf (12 KB)"; a file that does not open now is said to.
std::string AttachmentText() {
  const TerminalSession& s = Session();
  FileHandle file = OpenFile(s.attachPath, FileAccess::Read);
  const std::int64_t size = file == kNoFile ? -1 : FileLength(file);
  CloseFile(file);
  const std::string name = AttachmentName();
  if (size < 0) return "Attached: " + name + " (cannot be read)";
  return "Attached: " + name + " (" + mail::SizeText(static_cast<std::uint64_t>(size)) + ")";
}

}  // namespace

bool ComposerHoldsMail() {
  if (!IsOpen(kMailComposeWindow)) return false;
  return Session().attachChosen != 0 || ui::GetTextLength(Control(kTo)) != 0 ||
         ui::GetTextLength(Control(kSubject)) != 0 || ui::GetTextLength(Control(kBody)) != 0;
}

bool MayLoseComposedMail(ui::Window owner, const char* question) {
  if (!ComposerHoldsMail()) return true;
  return ui::MessageBox(owner, question, Session().caption, ui::MessageBoxStyle::YesNo) ==
         ui::kMessageBoxYes;
}

void DiscardComposer() {
  if (!IsOpen(kMailComposeWindow)) return;
  Session().attachChosen = 0;
  CloseWindowOf(kMailComposeWindow);
}

void ShowAttachmentLine() {
  ui::SetText(Control(kAttachmentLine), Session().attachChosen ? AttachmentText() : "");
}

}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t MAILCOMPOSEWINDOWPROC(std::uint32_t window,
                                               const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate,
                                               .command = &OnCommand,
                                               .close = &OnClose,
                                               .size = &OnSize,
                                               .focusControl = kBody};
  return HandleWindowMessage(kMailComposeWindow, window, *message, kHandlers);
}
