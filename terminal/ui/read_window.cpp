// The read window ("Internet E-Mail Reader", class "MailRead"): one message
// of the local folder at a time, in a read-only field in the fixed-pitch
// font, in the partial or the full view. The partial view is the decoded
// one of the mail library (mail/decoded_view.h: headers decoded, the text a
// reader means in any script, the attachments listed), its reply quotes the
// decoded text and its detach lists every attachment in one dialog
// (detach_dialog.h); with "DecodedView=No" in exzeb.ini the reader shows,
// replies and detaches literally (message_view.h, attachment_extraction.h).
// The full view is the file line for line either way. The mail list decides which
// message it shows and keeps it by its record's base name when the folder
// is reloaded; stepping and deleting go through the list's commands,
// a reply opens the composer filled from the message, and detach saves its
// attached files. Previous, next, reply and delete have shortcuts
// (Ctrl+PgUp, Ctrl+PgDown, Ctrl+R, Del), shown in the popup menu. A reply
// replaces a mail the composer holds only when the caller agrees; a reader
// opened for a message the server refuses or does not send closes, having
// nothing to show.
#include <optional>
#include <string>

#include "mail/decoded_view.h"
#include "mail/mail_message.h"
#include "mail/reply_text.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui.h"
#include "terminal/session/local_store.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/attachment_extraction.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/composer.h"
#include "terminal/ui/detach_dialog.h"
#include "terminal/ui/message_view.h"
#include "terminal/ui/printing.h"
#include "terminal/ui/window_framework.h"
#include "terminal/ui/window_procs.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

ui::Window TextField() {
  return ui::GetControl(HandleOf(kMailReadWindow), kText);
}
ui::Window MailListWindow() {
  return HandleOf(kMailListWindow);
}

void OnCreate(ui::Window window) {
  CreateButtons(window, {kPrevious, kNext, kReply, kDelete, kPrint, kClose});
  ui::CreateControl(window, {.kind = ui::ControlKind::Edit,
                             .id = kText,
                             .style = ui::kStyleMultiLine | ui::kStyleReadOnly | ui::kStyleBorder |
                                      ui::kStyleVScroll | ui::kStyleHScroll});
  NoteCreated(kMailReadWindow, window,
              BuildWindowCommands(
                  window, {{kPrevious, "Read &previous mail", ui::kKeyPageUp, ui::kModifierCtrl},
                           {kNext, "Read &next mail", ui::kKeyPageDown, ui::kModifierCtrl},
                           {kReply, "&Reply to current mail", 'R', ui::kModifierCtrl},
                           {kDelete, "&Delete current mail", ui::kKeyDelete},
                           {kPrint, "Pr&int current mail"},
                           {kToggleHeaders, "&Toggle Full/Partial headers"},
                           {kDetach, "Detach attached &file"},
                           {kClose, "&Close this window"}}));
}

// Selects the neighbouring line in the mail list and has the list read it.
void Step(int delta) {
  const ui::Window list = ui::GetControl(MailListWindow(), 0);
  const int selected = ui::ListGetSelection(list);
  const int target = selected + delta;
  if (delta < 0 ? selected <= 0 : selected >= Session().recordCount - 1) return;
  ui::SetFocus(TextField());
  ui::ListSetSelection(list, target);
  ui::SendCommand(MailListWindow(), kRead);
}

// Saves the attached files of the message selected in the mail list.
void Detach() {
  TerminalSession& s = Session();
  const ui::Window list = ui::GetControl(MailListWindow(), kList);
  s.currentRecord = static_cast<std::int16_t>(ui::ListGetSelection(list));
  if (s.currentRecord < 0) return;
  const std::string name = RecordMessageName(static_cast<std::uint16_t>(s.currentRecord));
  if (name.empty()) return;
  if (s.decodedView) {
    if (IsPlainFileName(name)) DetachAttachments(NativePath(MessagePathOf(name)));
  } else if (s.mimeMessage) {
    ExtractMime(name.c_str());
  } else {
    ExtractUuencoded(name.c_str());
  }
}

// The composer filled as a reply; one that holds a mail is replaced only
// when the caller agrees, else it is only brought forward.
void Reply(ui::Window window) {
  const bool replace =
      MayLoseComposedMail(window, "Replace the mail in the composer with this reply and lose it?");
  OpenOrActivate(kMailComposeWindow);
  if (replace) FillReply(static_cast<std::uint16_t>(Session().currentRecord));
}

void OnCommand(ui::Window window, const ui::Message& message) {
  switch (message.id) {
    case kPrevious:
      Step(-1);
      break;
    case kNext:
      Step(+1);
      break;
    case kDelete:
      ui::SendCommand(MailListWindow(), kDelete);
      ui::SetFocus(TextField());
      break;
    case kReply:
      Reply(window);
      break;
    case kToggleHeaders:
      Session().fullHeaders = Session().fullHeaders ? 0 : 1;
      ShowMessage(static_cast<std::uint16_t>(Session().currentRecord));
      break;
    case kDetach:
      Detach();
      break;
    case kPrint:
      PrintEditText(window, TextField());
      break;
    case kClose:
      ui::SendClose(window);
      break;
    default:
      break;
  }
}

// The requests under way stay queued; only the reader's wait for its
// message ends.
void OnClose(ui::Window) {
  CloseWindowOf(kMailReadWindow);
  Session().readerName[0] = '\0';
}

// The reply as the mail library makes it from the decoded message.
std::optional<ReplyText> DecodedReply(const std::string& path) {
  const std::optional<mail::Message> message = mail::Message::FromFile(NativePath(path));
  if (!message) return std::nullopt;
  const mail::ReplyText reply = mail::ReplyTo(message->reading());
  return ReplyText{.to = reply.to, .subject = reply.subject, .quoted = CrLfLineEnds(reply.quoted)};
}

// The decoded view of the message file; false when it cannot be read.
bool DecodedView(const std::string& path, MessageView& view) {
  const std::string native = NativePath(path);
  const std::optional<mail::Message> message = mail::Message::FromFile(native);
  if (!message) return false;
  view.text = CrLfLineEnds(mail::DecodedViewText(message->reading(), native));
  view.mime = HasMimeVersion(path.c_str());
  return true;
}

void KeepInBuffer(std::string_view text) {
  TerminalSession& s = Session();
  if (s.messageBuffer != nullptr)
    CopyText(s.messageBuffer, kMessageBufferSize, CutUtf8(text, kMessageBufferSize - 1));
}

}  // namespace

std::int16_t FillReply(std::uint16_t record) {
  const std::string base = RecordBaseName(record);
  if (base.empty()) return 0;
  const std::string path = MessagePathOf(base + ".001");
  std::optional<ReplyText> reply;
  if (Session().decodedView) {
    reply = DecodedReply(path);
  } else if (ReplyText literal; BuildReply(path.c_str(), literal)) {
    reply = literal;
  }
  if (!reply) return 0;
  KeepInBuffer(reply->quoted);
  const ui::Window composer = HandleOf(kMailComposeWindow);
  ui::SetText(ui::GetControl(composer, kTo), reply->to);
  ui::SetText(ui::GetControl(composer, kSubject), reply->subject);
  ui::SetText(ui::GetControl(composer, kBody), "");
  ui::SetText(ui::GetControl(composer, kBody), reply->quoted);
  return 1;
}

void CloseReaderLeftEmpty(std::string_view messageName) {
  const TerminalSession& s = Session();
  if (!IsOpen(kMailReadWindow) || s.readerName[0] == '\0') return;
  if (messageName != FormatString("%s.001", s.readerName)) return;
  if (ui::GetTextLength(TextField()) == 0) ui::SendClose(HandleOf(kMailReadWindow));
}

std::int16_t ShowMessage(std::uint16_t record) {
  TerminalSession& s = Session();
  s.mimeMessage = 0;
  const std::string name =
      s.fullHeaders ? RecordMessageName(record) : RecordBaseName(record) + ".001";
  MessageView view;
  if (name == ".001" || name.empty()) return 0;
  const std::string path = MessagePathOf(name);
  const bool shown = s.decodedView && !s.fullHeaders
                         ? DecodedView(path, view)
                         : BuildMessageView(path.c_str(), s.fullHeaders != 0, view);
  if (!shown) return 0;
  s.mimeMessage = view.mime ? 1 : 0;
  KeepInBuffer(view.text);
  ui::SetText(TextField(), "");
  ui::SetText(TextField(), view.text);
  return 1;
}

}  // namespace zeb::terminal

using namespace zeb::terminal;

extern "C" std::intptr_t MAILREADWINDOWPROC(std::uint32_t window, const zeb::ui::Message* message) {
  static constexpr WindowHandlers kHandlers = {.create = &OnCreate,
                                               .command = &OnCommand,
                                               .close = &OnClose,
                                               .mainControl = kText,
                                               .focusControl = kText};
  return HandleWindowMessage(kMailReadWindow, window, *message, kHandlers);
}
