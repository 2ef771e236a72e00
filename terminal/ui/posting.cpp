// Posting the composed mail; see posting.h.
#include "terminal/ui/posting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "proto/address_list.h"
#include "proto/commands.h"
#include "proto/pieces.h"
#include "proto/post_outcome.h"
#include "terminal/session/progress.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/body_wrap.h"
#include "terminal/ui/command_ids.h"
#include "terminal/ui/composer.h"
#include "terminal/ui/posting_texts.h"
#include "terminal/ui/signature_file.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

using proto::Command;
using proto::PostCharset;
// Opens both parts of a mail with an attachment: PostMail sends it ahead of the text part,
// StartAttachment ahead of the file's.
constexpr char kBoundaryLine[] = "\r\n--ZEB0123456789\r\n";
constexpr char kTextPartType[] = "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
constexpr char kAttachmentType[] = "Content-Type: application/octet-stream; name=\"%s\"\r\n";
// The empty line at its end closes the part's header, so the AttachData lines that follow count as
// content.
constexpr char kBase64Header[] = "Content-Transfer-Encoding: base64\r\n\r\n";
// The body field's text, the appended LF and the terminator fill messageBuffer.
constexpr std::size_t kLongestBody = kMessageBufferSize - 2;

// A text packet whose value is its text's length.
void SendText(Command code, std::string_view text) {
  SendPacket(code, static_cast<std::uint16_t>(text.size()), text);
}

// The name and extension of a path, without drive and directory.
std::string_view FileNameOf(std::string_view path) {
  // The last of the three separators decides: "C:\docs\a.txt" is cut after index 7 and "C:a.txt"
  // after index 1, both giving "a.txt". A path that ends in a separator gives an empty name.
  const std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// What one posting sends, in the charset it goes out in.
struct Posting {
  PostCharset charset = PostCharset::Windows1252;
  std::string to;
  std::string subject;
  std::string body;  // without the appended LF
  bool signature = false;
  std::string signatureText;  // text-mode line ends
  std::string attachmentName;
};

// The signature file's text (UTF-8); false when the file cannot be read.
bool ReadSignature(std::string& text) {
  FileHandle file = OpenFile(SignaturePath().c_str(), FileAccess::Read);
  // Collect then leaves the signature off, and the mail goes out without one.
  if (file == kNoFile) return false;
  // Whole, however long: the server refuses a signature it cannot hold, and
  // says so, rather than one cut here without a word.
  std::string stored(static_cast<std::size_t>(std::max<std::int64_t>(FileLength(file), 0)), '\0');
  const std::int32_t n = ReadFile(file, stored.data(), static_cast<std::uint32_t>(stored.size()));
  CloseFile(file);
  // Drops the zero bytes the read did not fill, so that none of them reach the packets.
  stored.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  text = StoredTextToUtf8(LfLineEnds(stored));
  return true;
}

Posting Collect(ui::Window composer) {
  TerminalSession& s = Session();
  Posting p;
  p.to = ui::GetText(ui::GetControl(composer, kTo));
  p.subject = ui::GetText(ui::GetControl(composer, kSubject));
  p.body = ui::GetText(ui::GetControl(composer, kBody));
  // The file is read only when the signature is on; otherwise signatureText stays empty and has no
  // say in the charset chosen below.
  p.signature = s.signatureOn == 1 && ReadSignature(p.signatureText);
  if (s.attachChosen == 1) p.attachmentName = AttachmentName();
  // Judged on the UTF-8 texts, so it must come before the loop that converts them in place. One
  // file name outside Windows-1252 turns all five texts to UTF-8, because PostBegin carries a
  // single charset for the posting.
  p.charset = PostingCharset({p.to, p.subject, p.body, p.signatureText, p.attachmentName});
  for (std::string* text : {&p.to, &p.subject, &p.body, &p.signatureText, &p.attachmentName}) {
    *text = OutgoingText(*text, p.charset);
  }
  return p;
}

// The fixed result lets MayPost show the reason and refuse in one statement.
bool Refuse(ui::Window composer, const std::string& text) {
  ui::MessageBox(composer, text.c_str(), Session().caption, ui::MessageBoxStyle::Ok);
  return false;
}

// The checks that come before the first packet; false when the posting is
// refused.
bool MayPost(ui::Window composer, const Posting& p) {
  TerminalSession& s = Session();
  // Has to come first: a running upload still reads attachFile, which the last check closes and
  // reopens. Complete counts as busy too, until EndUpload sets Idle.
  if (s.upload != UploadState::Idle) {
    return Refuse(composer,
                  "The attachment of your last mail is still being sent. Please post this "
                  "mail when it has gone.");
  }
  // The limit is in outgoing bytes, but the box speaks of characters. 64 Cyrillic letters in UTF-8
  // are 128 bytes; the cut leaves 126, so the box reports 64 characters held and 63 sendable.
  if (p.to.size() > kHeaderFieldBytes) {
    const std::string to = StoredTextToUtf8(p.to);
    const std::size_t sendable =
        Utf8Length(StoredTextToUtf8(CutOutgoing(p.to, kHeaderFieldBytes, p.charset)));
    return Refuse(composer, FormatString("The To field holds %zu characters, and at most %zu can "
                                         "be sent. Please send this mail to fewer addresses at a "
                                         "time.",
                                         Utf8Length(to), sendable));
  }
  const proto::AddressList to = proto::ParseAddressList(p.to);
  if (!to.ok()) return Refuse(composer, proto::ListProblemSentence(to));
  // SendBody relies on this check: it writes to messageBuffer without testing the pointer or the
  // length again.
  if (s.messageBuffer == nullptr || p.body.size() > kLongestBody) {
    return Refuse(composer, FormatString("This mail is too long to be sent: its text may hold "
                                         "at most %zu characters.",
                                         kLongestBody));
  }
  if (s.attachChosen == 0) return true;
  // Lets go of the previous handle before the member is overwritten. The new one stays open after
  // this returns, for SendNextChunk to read and close.
  CloseFile(s.attachFile);
  s.attachFile = OpenFile(s.attachPath, FileAccess::Read);
  if (s.attachFile != kNoFile) return true;
  return Refuse(composer, FormatString("The file to be attached, %s, could not be opened. "
                                       "Nothing has been sent.",
                                       s.attachPath));
}

// What the caller reads for a posting the server refused.
const char* RefusalSentence(std::string_view reason) {
  using proto::PostRefusal;
  const std::optional<PostRefusal> refusal = proto::RefusalNamed(reason);
  if (!refusal) return "Your mail was not sent.";
  switch (*refusal) {
    case PostRefusal::Balance:
      return "Not enough balance";
    case PostRefusal::NoNetId:
      return "Your mail was not sent: you have no UserID for Internet mail yet. Please call "
             "again later, or ask the sysop.";
    case PostRefusal::NetId:
      return "Your mail was not sent: your UserID cannot be used in an Internet address. Please "
             "change your UserID, or ask the sysop.";
    case PostRefusal::Recipient:
      return "Your mail was not sent: the server could not accept the addresses in its To "
             "field.";
    case PostRefusal::TextTooLong:
      return "Your mail was not sent: its text is too long for the server.";
    case PostRefusal::SignatureTooLong:
      return "Your mail was not sent: your signature is too long. Please shorten it in the "
             "signature editor.";
    // Shares the closing sentence after the switch.
    case PostRefusal::Spool:
      break;
  }
  return "Your mail was not sent: the server could not store it for sending. Please try again "
         "later.";
}

// The body into messageBuffer with its LF, wrapped, and sent in pieces.
void SendBody(std::string_view outgoing, PostCharset charset) {
  // Needs a posting that MayPost has let through. At the longest body, kMessageBufferSize - 2
  // bytes, the LF lands on the second to last byte and the terminator on the last.
  char* buffer = Session().messageBuffer;
  std::memcpy(buffer, outgoing.data(), outgoing.size());
  buffer[outgoing.size()] = '\n';
  buffer[outgoing.size() + 1] = '\0';
  const std::string_view body(buffer, outgoing.size() + 1);
  // Works in place on the buffer that body views, so the pieces below carry the wrapped text. The
  // view's length is fixed beforehand, so wrapping must not change the byte count.
  WrapBody({buffer, body.size()},
           charset == PostCharset::Utf8 ? WrapCounting::Utf8Characters : WrapCounting::Bytes);
  for (const std::string_view piece : BodyPieces(body, charset)) {
    SendText(Command::PostText, piece);
  }
}

// An empty signature file still sends SigBegin and SigEnd, with no SigLine between them.
void SendSignature(const Posting& p) {
  SendPacket(Command::SigBegin, 1);
  for (const std::string_view piece : SignaturePieces(p.signatureText, p.charset)) {
    SendPacket(Command::SigLine, 1, piece);
  }
  SendPacket(Command::SigEnd, 1);
}

void StartAttachment(const Posting& p) {
  const std::string& name = p.attachmentName;
  SendText(Command::AttachBegin, name);
  SendText(Command::AttachText, kBoundaryLine);
  SendText(Command::AttachText, FormatString(kAttachmentType, name.c_str()));
  SendText(Command::AttachHeaderEnd, kBase64Header);
  // Set after the header packets: from here on SendNextChunk sends file data when called, and
  // MayPost refuses a further mail.
  Session().upload = UploadState::HeaderSent;
}

}  // namespace

bool PostMail(ui::Window composer) {
  TerminalSession& s = Session();
  const Posting p = Collect(composer);
  if (!MayPost(composer, p)) return false;
  ShowStatus("May take a while...");
  if (p.signature) SendSignature(p);
  SendPacket(Command::PostBegin, static_cast<std::uint16_t>(p.charset));
  // Goes uncut, since MayPost has refused a To field over 127 bytes; a longer subject is shortened
  // instead.
  SendPacket(Command::PostTo, 0, p.to);
  SendText(Command::PostSubject, CutOutgoing(p.subject, kHeaderFieldBytes, p.charset));
  if (s.attachChosen == 1) {
    SendText(Command::PostText, kBoundaryLine);
    SendText(Command::PostText, kTextPartType);
  }
  SendBody(p.body, p.charset);
  // Prepared for CONFIRMDLGPROC, which copies confirmText into its dialog when that opens.
  CopyText(s.confirmText, "Your mail has been sent!");
  if (s.attachChosen == 1) {
    StartAttachment(p);
  } else {
    // With an attachment PostEnd has to wait for the last file data, so SendNextChunk sends it.
    SendPacket(Command::PostEnd, 0);
  }
  DiscardComposer();
  return true;
}

// The box belongs to the MDI client because PostMail has already discarded the composer.
void ShowPostingRefusal(std::string_view reason) {
  ui::MessageBox(Session().mdiClient, RefusalSentence(reason), Session().caption,
                 ui::MessageBoxStyle::Ok);
}

// Sends at most one packet a call and leaves the rest of the file to later calls. A 300-byte file
// goes as 165 bytes, then 135; the third call reads nothing, sends PostEnd and closes the file. An
// empty file gets PostEnd at the first call.
void SendNextChunk(std::uint32_t session) {
  TerminalSession& s = Session();
  if (s.upload != UploadState::HeaderSent && s.upload != UploadState::PieceSent) return;
  // 165 is a multiple of three, so a full piece encodes to 220 characters without padding, and the
  // lines join into one base64 text.
  std::array<std::uint8_t, proto::kAttachmentPiece> piece;
  const std::int32_t n = ReadFile(s.attachFile, piece.data(), piece.size());
  if (n <= 0) {
    SendPacketAs(session, Command::PostEnd, 0);
    CloseFile(s.attachFile);
    s.upload = UploadState::Complete;
    return;
  }
  char line[proto::kAttachmentLine + 1];
  const std::size_t length =
      proto::EncodeAttachmentLine({piece.data(), static_cast<std::size_t>(n)}, line);
  SendPacketAs(session, Command::AttachData, static_cast<std::uint16_t>(length), {line, length});
  s.upload = UploadState::PieceSent;
}

void EndUpload() {
  TerminalSession& s = Session();
  // An upload still under way keeps its state, so a call that comes early does not let a new
  // posting in.
  if (s.upload == UploadState::Complete) s.upload = UploadState::Idle;
}

std::string AttachmentName() {
  return StoredTextToUtf8(FileNameOf(FieldText(Session().attachPath)));
}

void ChooseAttachment() {
  TerminalSession& s = Session();
  ui::FileDialog dialog = s.fileDialog;  // the save dialogs keep their settings
  dialog.title = "Get File to be attached";
  dialog.file[0] = '\0';
  dialog.filterName = "All Files(*.*)";
  dialog.filterPattern = "*.*";
  dialog.flags = ui::kFileHideReadOnly | ui::kFileNoChangeDir;
  s.attachChosen = ui::GetOpenFileName(dialog) ? 1 : 0;
  // A cancel leaves the old path in attachPath; attachChosen at 0 keeps Collect and MayPost from
  // using it.
  if (s.attachChosen == 1) CopyText(s.attachPath, FieldText(dialog.file));
}

}  // namespace zeb::terminal
