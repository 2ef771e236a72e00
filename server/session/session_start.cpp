// Session start and end; see session_start.h.
#include "server/session/session_start.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "hosts/server/alchemw.h"
#include "platform/text/text.h"
#include "server/gateway/mailbox_export.h"
#include "server/gateway/spool_temporaries.h"
#include "server/session/attachment_upload.h"
#include "server/session/host_calls.h"
#include "server/session/message_buffer.h"
#include "server/session/rebuild.h"
#include "server/session/session_block.h"
#include "server/session/settings.h"
#include "server/session/site_dir.h"

namespace zeb::server {

// The host hands out raw memory; launder gives a usable pointer to the SessionBlock that
// InitialiseBlock constructed there. A loan must therefore not be dereferenced before StartSession
// has done so.
BlockLoan::BlockLoan(std::uint32_t session)
    : session_(session), block_(std::launder(static_cast<SessionBlock*>(AlLendBlock(session)))) {}

// Runs for a null block too, just as StartSession ends its loan when the host gave no memory.
BlockLoan::~BlockLoan() { AlEndLoan(session_); }

namespace {

// Starts the block's lifetime as a SessionBlock with every field cleared
// and no file open.
SessionBlock* InitialiseBlock(void* memory) {
  // The braces clear every field, so pointers start null and counts at 0. The file handles are set
  // separately because EndSession compares with kNoFile to see whether a file is open.
  auto* block = new (memory) SessionBlock{};
  block->registerFile = kNoFile;
  block->attachFile = kNoFile;
  return block;
}

}  // namespace

std::int16_t StartSession(std::uint32_t session, char* name) {
  SetPluginState(session, PluginState::Running);
  // Cleared before anything can fail, so a refused caller's name is empty on each return path.
  if (name != nullptr) std::memset(name, 0, kNameBufferSize);
  AlLog(session, "Entering ZEB Mail");
  AlStatus(session, kPluginStatus);
  AlAllocBlock(session, kBlockSize);
  void* memory = AlLendBlock(session);
  if (memory == nullptr) {
    AlEndLoan(session);
    AlLog(session, "ZEB Mail: the host gave no session block");
    SetPluginState(session, PluginState::Ending);
    return 1;
  }
  SessionBlock* block = InitialiseBlock(memory);
  block->messageBuffer = AllocateMessageBuffer();
  block->moduleNamed = 0;
  block->signaturePresent = 0;
  block->idTable = nullptr;
  block->rebuildRecords = nullptr;
  AlSiteCode(session, block->siteDir, sizeof block->siteDir);
  MakeSiteDir(block->siteDir);
  const bool ready = ReadSettings(session, *block);
  // Sweeps only once the settings have been accepted, and before the loan ends, because it works
  // on the block.
  if (ready) SweepTemporaries(session, *block);
  AlEndLoan(session);
  // The block is kept on refusal; EndSession later frees it together with the message buffer
  // allocated above.
  if (!ready) {
    SetPluginState(session, PluginState::Ending);
    return 1;
  }
  if (name != nullptr) CopyText(name, kNameBufferSize, kTerminalModuleFile);
  return 3;
}

void EndSession(std::uint32_t session) {
  {
    // The scope ends the loan before AlFreeBlock. The module's own allocations must go first,
    // since the pointers to them are kept in the block.
    BlockLoan block(session);
    if (block) {
      std::free(block->idTable);
      block->idTable = nullptr;
      FreeMessageBuffer(block->messageBuffer);
      AbandonRebuild(*block);
      EndMailboxExport(*block);
      // A posting left unfinished: its attachment's temporary file goes too.
      if (block->attachFile != kNoFile || block->attachBuffer != nullptr) DropAttachment(*block);
    }
  }
  AlFreeBlock(session);
  AlLog(session, "Leaving ZEB Mail");
}

std::int16_t EndOnDialog(std::uint32_t session) {
  SetPluginState(session, PluginState::Ending);
  return 1;
}

}  // namespace zeb::server
