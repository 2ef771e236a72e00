// The packets from the server (PLUGCOMMAND). Names that arrive from the
// server and become part of a local path — the site directory, the folder
// name, a message file name — are used only when they are plain file names;
// a text longer than its field is cut to the field (the folder name's field
// holds any text a packet carries). The answers to the caller's requests
// are matched to them in the request queue (requests.h).
#include <string>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/packet.h"
#include "terminal/session/local_store.h"
#include "terminal/session/progress.h"
#include "terminal/session/requests.h"
#include "terminal/session/session_steps.h"
#include "terminal/session/terminal_session.h"
#include "terminal/session/transfers.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

using proto::Command;

// A server name for a local path: plain, or taken as empty.
std::string_view PlainOrEmpty(std::string_view name) {
  return IsPlainFileName(name) ? name : std::string_view();
}

void FormAddress(TerminalSession& s) {
  FormatText(s.mailAddress, sizeof s.mailAddress, "%s@%s", s.netId, s.mailDomain);
}

void TakeHello(std::uint32_t session, TerminalSession& s, const proto::PacketView& p) {
  s.attachAllowed = p.value != 0 ? 1 : 0;
  CopyText(s.siteDir, PlainOrEmpty(p.text));
  FormatText(s.localDir, sizeof s.localDir, "%s%s", s.moduleDir, s.siteDir);
  MakeMailDirectory();
  SendPacketAs(session, Command::Register, 0);
}

// The end of a folder transfer: the compaction that waited for it, then the
// list again, on the message it had selected, when anything changed.
void EndFolder(const proto::PacketView& p) {
  EndProgress();
  ReceiveFolderPiece(p.data);
  const std::string selected = SelectedBaseName();  // before a compaction moves it
  EndFolderTransfer();
  TakeAnswer(RequestKind::FolderRequest, {});
  const bool compacting = Session().compactionDeferred != 0;
  RunDeferredCompaction();
  // A transfer that brought nothing new leaves the list as the caller had it.
  if (compacting || !FolderListIsCurrent()) LoadFolderList(selected);
}

// The end of a message transfer. A message the reader waits for is shown;
// one whose record was compacted away meanwhile is not kept. A refused one
// is not shown, and the reader opened for it alone closes.
void EndMessage(TerminalSession& s, const proto::PacketView& p) {
  EndProgress();
  if (p.value == 0) {
    Request refused;
    if (TakeAnswer(RequestKind::FetchMail, {}, &refused))
      CloseReaderLeftEmpty(FieldText(refused.text));
    ShowFetchRefusal(p.text);
    return;
  }
  const std::string name(FieldText(s.receivingName));
  Request fetch;
  const bool asked = TakeAnswer(RequestKind::FetchMail, name, &fetch);
  if (!EndMessageTransfer(!asked || fetch.discard == 0)) return;
  ShowArrivedMessage(name, asked ? fetch.value : kMaxListedRecords);
  const auto record = static_cast<std::uint16_t>(s.currentRecord);
  if (s.windows[kMailReadWindow].open != 0 && name == FormatString("%s.001", s.readerName) &&
      RecordBaseName(record) == FieldText(s.readerName)) {
    ShowMessage(record);
  }
}

// The NetID the answer confirms is the one its request carried. The
// confirmation dialog's text is put back after it, so that a posting's
// outcome still shows its own. A refusal says the rule the server names.
void TakeNetIdChange(TerminalSession& s, const proto::PacketView& p) {
  Request change;
  const std::string asked(TakeAnswer(RequestKind::ChangeNetId, {}, &change)
                              ? FieldText(change.text)
                              : FieldText(s.newNetId));
  if (p.value == 0) {
    ShowNetIdRefusal(p.text, asked);
    return;
  }
  char posting[sizeof s.confirmText];
  CopyText(posting, FieldText(s.confirmText));
  CopyText(s.netId, asked);
  FormAddress(s);
  CopyText(s.confirmText, "Your UserID has been changed");
  ShowConfirmation();
  CopyText(s.confirmText, FieldText(posting));
}

void TakePostingOutcome(const proto::PacketView& p) {
  EndProgress();
  EndUpload();
  if (p.value != 0) {
    ShowConfirmation();
  } else {
    ShowPostingRefusal(p.text);
  }
}

void Dispatch(std::uint32_t session, TerminalSession& s, const proto::PacketView& p) {
  switch (static_cast<Command>(p.code)) {
    case Command::Hello:
      TakeHello(session, s, p);
      break;
    case Command::Register:
      SendPacketAs(session, Command::Domain, 0);
      break;
    case Command::Domain:
      EndProgress();
      CopyText(s.mailDomain, p.text);
      SendPacketAs(session, Command::NetId, 0);
      break;
    case Command::NetId:
      CopyText(s.netId, p.text);
      FormAddress(s);
      SendPacketAs(session, Command::CoSysop, 0);
      break;
    case Command::CoSysop:
      SendPacketAs(session, Command::FolderName, 0);
      break;
    case Command::FolderName:
      CopyText(s.folderName, PlainOrEmpty(p.text));
      s.state = TerminalState::MainWindow;
      break;
    case Command::RebuildTick:
    case Command::ExtendTick:
      SpinStep();
      break;
    case Command::FolderBegin:
      BeginFolderTransfer();
      break;
    case Command::FolderData:
      SpinStep();
      ReceiveFolderPiece(p.data);
      break;
    case Command::FolderEnd:
      EndFolder(p);
      break;
    case Command::MailBegin:
      BeginMessageTransfer(p.text);
      break;
    case Command::MailData:
      SpinStep();
      ReceiveMessagePiece(p.data);
      break;
    case Command::MailEnd:
      EndMessage(s, p);
      break;
    case Command::ChangeNetId:
      TakeNetIdChange(s, p);
      break;
    case Command::PostEnd:
      TakePostingOutcome(p);
      break;
    case Command::AttachNext:
      SpinStep();
      SendNextChunk(session);
      break;
    default:
      break;
  }
}

}  // namespace

std::int16_t HandleServerPacket(std::uint32_t session, const std::uint8_t* packet,
                                std::uint16_t length) {
  if (packet == nullptr) return 1;
  const proto::PacketView p = proto::DecodePacket({packet, length});
  if (p.code == proto::Code(Command::Exit)) return 2;
  Dispatch(session, Session(), p);
  return 1;
}

}  // namespace zeb::terminal
