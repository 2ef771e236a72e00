// The running session; see dispatch.h.
#include "server/session/dispatch.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/netid_outcome.h"
#include "proto/packet.h"
#include "proto/post_charset.h"
#include "proto/post_outcome.h"
#include "server/gateway/mailbox_export.h"
#include "server/gateway/netid_register.h"
#include "server/gateway/spool_writer.h"
#include "server/gateway/text_charset.h"
#include "server/session/attachment_upload.h"
#include "server/session/host_calls.h"
#include "server/session/message_buffer.h"
#include "server/session/rebuild.h"
#include "server/session/session_block.h"

namespace zeb::server {
namespace {

using proto::Command;

// SigBegin puts this in the signature field in place of what was there, and each SigLine is
// appended after it.
constexpr char kSignatureStart[] = "\n--\n";

std::uint16_t LengthOf(std::string_view text) { return static_cast<std::uint16_t>(text.size()); }

void SendText(std::uint32_t session, Command code, std::string_view text) {
  SendToTerminal(session, proto::TextPacket(code, LengthOf(text), text));
}

// Answers Register now, or starts the rebuild (which answers when it
// ends), or waits for another session's rebuild to end. Returns the check.
RegisterCheck CheckRegisterAndAnswer(std::uint32_t session) {
  const RegisterCheck check = CheckRegister(session);
  switch (check) {
    case RegisterCheck::Ready:
      SendToTerminal(session, proto::CodePacket(Command::Register));
      break;
    case RegisterCheck::Created:
      // Nothing is sent yet: the next ProcessStep finds this state and issues the user query,
      // whose results come in through HandleQueryResult.
      SetPluginState(session, PluginState::RebuildQuery);
      break;
    case RegisterCheck::Busy:
      SetPluginState(session, PluginState::RegisterWait);
      break;
  }
  return check;
}

// Guards the Register command: checking again in the middle of a rebuild could overwrite the state
// and so lose the session's place in it.
bool IsMakingRegisterReady(std::uint32_t session) {
  switch (static_cast<PluginState>(AlGetState(session))) {
    case PluginState::RebuildQuery:
    case PluginState::RebuildWalk:
    case PluginState::RegisterWait:
      return true;
    default:
      return false;
  }
}

// A waiting session asks again at each step; 1 once it has moved on.
std::int16_t RetryRegister(std::uint32_t session) {
  switch (CheckRegisterAndAnswer(session)) {
    case RegisterCheck::Ready:
      // CheckRegisterAndAnswer sends the answer but leaves the state alone when the register is
      // ready. Without this line the session would stay in RegisterWait and answer Register again
      // at every step. In the Created case the state has already been changed.
      SetPluginState(session, PluginState::Running);
      return 1;
    case RegisterCheck::Created:
      return 1;
    case RegisterCheck::Busy:
      break;
  }
  return 0;
}

// A text of the posting into its field, cut so that a UTF-8 posting's
// keeps its characters whole.
template <std::size_t N>
void CopyPostingText(const SessionBlock& block, char (&field)[N], std::string_view text) {
  // The limit is N - 1 to leave room for the terminating null. The cut is made before CopyText,
  // which knows nothing of the posting's character set.
  CopyText(field, CutCallerText(text, N - 1, proto::PostCharsetOf(block.postCharset)));
}

// An abandoned posting leaves no attachment file behind.
void AbortAttachment(std::uint32_t session, SessionBlock& block) {
  // The abort is answered with a PostEnd packet of value 0. The message buffer is not touched, so
  // its text stays until the next PostBegin.
  DropAttachment(block);
  SendToTerminal(session, proto::EmptyPacket(Command::PostEnd, 0));
}

// A posting that went out gives the message buffer's pages back; a refused
// one keeps its text until the next PostBegin.
void EndPosting(std::uint32_t session, SessionBlock& block) {
  // The last lines of the attachment may still be in the session's buffer, so they must be written
  // and the file closed before PostMessage reads it.
  if (block.attachPresent) EndAttachment(session, block);
  // PostMessage refuses a caller without a NetID, so one still pending is settled first. Here the
  // call waits for the register, while the periodic step only tries.
  SettlePendingNetId(session, /*wait=*/true);
  const std::optional<proto::PostRefusal> refusal = PostMessage(session);
  // This has to follow PostMessage, which takes the message text from the buffer.
  if (!refusal) ReleaseMessageBufferPages(block.messageBuffer);
  SendToTerminal(session, proto::PostOutcomePacket(refusal));
}

void Dispatch(std::uint32_t session, SessionBlock& block, const proto::PacketView& packet) {
  const std::string_view text = packet.text;
  switch (static_cast<Command>(packet.code)) {
    case Command::FetchMail:
      SendMessageFile(session, text);
      break;
    case Command::Exit:
      SendToTerminal(session, proto::EmptyPacket(Command::Exit, 0));
      break;
    case Command::PostBegin:
      // CopyPostingText reads this mark, so PostBegin must come before the To and Subject texts
      // for them to be cut by the right set. Those two fields and the signature are not reset
      // here.
      block.postCharset = packet.value;
      EmptyMessageBuffer(block.messageBuffer);
      // A session without a buffer starts out as overflowed, so its posting is refused at PostEnd
      // even if no PostText arrives.
      block.bodyOverflow = block.messageBuffer == nullptr ? 1 : 0;
      block.attachPresent = 0;
      block.attachLost = 0;
      break;
    case Command::PostText:
      // The mark stays once set: a later, shorter piece that fits again does not clear it, because
      // the text already has a gap. Only PostBegin resets it.
      if (block.messageBuffer == nullptr ||
          !AppendText(block.messageBuffer, kMessageBufferSize, text)) {
        block.bodyOverflow = 1;
      }
      break;
    case Command::PostEnd:
      EndPosting(session, block);
      break;
    case Command::PostSubject:
      CopyPostingText(block, block.mailSubject, text);
      break;
    case Command::FolderRequest:
      SendFolderIndex(session);
      break;
    case Command::DeleteMail:
      CopyText(block.deleteName, text);
      DeleteMessageFile(session, FieldText(block.deleteName));
      break;
    case Command::PostTo:
      CopyPostingText(block, block.mailTo, text);
      break;
    case Command::Hello:
      // The packet's value tells the terminal whether attachments are allowed, and its text
      // carries the site directory.
      SendToTerminal(session, proto::TextPacket(Command::Hello, block.attachAllowed ? 1 : 0,
                                      FieldText(block.siteDir)));
      break;
    case Command::Domain:
      SendText(session, Command::Domain, FieldText(block.domainName));
      break;
    case Command::NetId:
      // The lookup has to run before the field is read, so that the answer carries its result.
      LookupNetId(session);
      SendText(session, Command::NetId, FieldText(block.netId));
      break;
    case Command::SigBegin:
      block.signaturePresent = 1;
      block.signatureOverflow = 0;
      CopyText(block.signatureText, kSignatureStart);
      break;
    case Command::SigLine:
      // As with the body, one line that does not fit marks the whole signature, and PostMessage
      // then refuses the posting. The next SigBegin clears the mark.
      if (!AppendText(block.signatureText, text)) block.signatureOverflow = 1;
      break;
    case Command::Register:
      // A session already rebuilding or waiting answers when that ends.
      if (!IsMakingRegisterReady(session)) CheckRegisterAndAnswer(session);
      break;
    case Command::ChangeNetId:
      SendToTerminal(session, proto::NetIdOutcomePacket(ChangeCallerNetId(session, text)));
      break;
    case Command::FolderName: {
      char name[proto::kMaxText + 1];  // "zeb%05ld" of any user id, whole
      // The number is padded to at least five digits and never shortened: id 7 gives "zeb00007",
      // id 123456 gives "zeb123456".
      FormatText(name, sizeof name, "zeb%05ld", static_cast<long>(AlCallerId(session)));
      SendText(session, Command::FolderName, name);
      break;
    }
    case Command::CoSysop:
      SendToTerminal(session, proto::EmptyPacket(Command::CoSysop, AlHasFlag(session, "cosysop") ? 1 : 0));
      break;
    // AttachText gets no answer, unlike AttachData and AttachHeaderEnd below, which are each
    // answered with AttachNext.
    case Command::AttachText:
      WriteToAttachment(session, block, text);
      break;
    case Command::AttachBegin:
      BeginAttachment(session, block, text);
      break;
    case Command::AttachAbort:
      AbortAttachment(session, block);
      break;
    case Command::AttachData:
    case Command::AttachHeaderEnd:
      WriteToAttachment(session, block, text);
      // This goes out even when the write failed: the loss is kept in the session block and
      // refuses the posting at PostEnd.
      SendToTerminal(session, proto::EmptyPacket(Command::AttachNext, 0));
      break;
    default:  // Ready, SigEnd and every code the server does not serve
      break;
  }
}

}  // namespace

std::int16_t ProcessStep(std::uint32_t session) {
  switch (static_cast<PluginState>(AlGetState(session))) {
    case PluginState::Ending:
      return 2;
    case PluginState::RebuildQuery:
      AlQuery(session, "user", "id", nullptr);
      return 1;
    case PluginState::RebuildWalk:
      WalkStep(session);
      return 1;
    case PluginState::RegisterWait:
      return RetryRegister(session);
    case PluginState::Running:
    default:
      // States without a case of their own are treated as Running. The step reports 0 even when a
      // NetID was settled.
      SettlePendingNetId(session, /*wait=*/false);  // a NetID the register could not settle yet
      return 0;
  }
}

std::int16_t HandleCommand(std::uint32_t session, const std::uint8_t* packet,
                           std::uint16_t length) {
  // The loan can come back empty, and the packet can be null. Either way nothing is dispatched and
  // the host still gets 1.
  BlockLoan block(session);
  if (block && packet != nullptr) Dispatch(session, *block, proto::DecodePacket({packet, length}));
  return 1;
}

std::int16_t HandleQueryResult(std::uint32_t session, const void* result) {
  // A null result is passed over without reaching the rebuild, and the host gets 0 in both cases.
  if (result != nullptr) TakeQueryResult(session, static_cast<const std::uint8_t*>(result));
  return 0;
}

}  // namespace zeb::server
