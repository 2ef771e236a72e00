// The packets from the server (PLUGCOMMAND). Names that arrive from the
// server and become part of a local path — the site directory, the folder
// name, a message file name — are used only when they are plain file names;
// a text longer than its field is cut to the field.
#include <string>

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/packet.h"
#include "terminal/session/local_store.h"
#include "terminal/session/progress.h"
#include "terminal/session/session_steps.h"
#include "terminal/session/terminal_session.h"
#include "terminal/ui/windows.h"

namespace zeb::terminal {
namespace {

using proto::Command;

// A server name for a local path: plain, or taken as empty.
std::string_view PlainOrEmpty(std::string_view name) {
  return IsPlainFileName(name) ? name : std::string_view();
}

void Append(FileHandle file, std::span<const std::uint8_t> data) {
  if (file != kNoFile) WriteFile(file, data.data(), static_cast<std::uint32_t>(data.size()));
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

void BeginFolder(TerminalSession& s) {
  CloseFile(s.folderFile);
  const std::string path = FolderIndexPath();
  s.folderFile = FileExists(path.c_str()) ? OpenFile(path.c_str(), FileAccess::ReadWrite)
                                          : CreateFile(path.c_str());
  if (s.folderFile != kNoFile) SeekFile(s.folderFile, 0, SeekFrom::End);
}

void EndFolder(TerminalSession& s, const proto::PacketView& p) {
  EndProgress();
  Append(s.folderFile, p.data);
  CloseFile(s.folderFile);
  RunDeferredCompaction();
  LoadFolderList();
}

void BeginMessage(TerminalSession& s, const proto::PacketView& p) {
  CloseFile(s.messageFile);
  if (IsPlainFileName(p.text)) s.messageFile = CreateFile(MessagePathOf(std::string(p.text)).c_str());
}

void EndMessage(TerminalSession& s, const proto::PacketView& p) {
  EndProgress();
  if (p.value == 0) {
    ShowNotEnoughBalance();
    return;
  }
  CloseFile(s.messageFile);
  if (s.showOnArrival) {
    ShowMessage(static_cast<std::uint16_t>(s.currentRecord));
    s.showOnArrival = 0;
  }
}

void TakeNetIdChange(TerminalSession& s, const proto::PacketView& p) {
  if (p.value != 0) {
    CopyText(s.netId, FieldText(s.newNetId));
    FormAddress(s);
    CopyText(s.confirmText, "Your UserID has been changed");
  } else {
    CopyText(s.confirmText, "Your UserID could NOT be changed");
  }
  ShowConfirmation();
}

void TakePostingOutcome(const proto::PacketView& p) {
  EndProgress();
  EndUpload();
  if (p.value != 0) {
    ShowConfirmation();
  } else {
    ShowNotEnoughBalance();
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
      BeginFolder(s);
      break;
    case Command::FolderData:
      SpinStep();
      Append(s.folderFile, p.data);
      break;
    case Command::FolderEnd:
      EndFolder(s, p);
      break;
    case Command::MailBegin:
      BeginMessage(s, p);
      break;
    case Command::MailData:
      SpinStep();
      Append(s.messageFile, p.data);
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
