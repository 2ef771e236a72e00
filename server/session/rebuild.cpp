// The register rebuild; see rebuild.h.
#include "server/session/rebuild.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "proto/little_endian.h"
#include "proto/netid_record.h"
#include "proto/packet.h"
#include "server/gateway/netid_register.h"
#include "server/session/host_calls.h"

namespace zeb::server {

using proto::kMaxNetId;

namespace {

using proto::Command;

constexpr std::int32_t kUnlisted = -1;

// The user list: a count, then that many ids in ascending order.
void TakeUserList(std::uint32_t session, SessionBlock& block, const std::uint8_t* result) {
  const std::int32_t count = std::max<std::int32_t>(0, proto::LoadI32(result));
  const std::uint8_t* ids = result + 4;
  const std::int32_t last = count > 0 ? proto::LoadI32(ids + 4 * (count - 1)) : 0;
  block.idCount = count;
  block.idSlots = count > 0 && last >= 0 ? last + 1 : 1;
  block.walkId = 0;
  std::free(block.idTable);
  block.idTable = static_cast<std::int32_t*>(
      std::malloc(static_cast<std::size_t>(block.idSlots) * sizeof(std::int32_t)));
  if (block.idTable != nullptr) {
    for (std::int32_t k = 0; k < block.idSlots; ++k) block.idTable[k] = kUnlisted;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t id = proto::LoadI32(ids + 4 * i);
      if (id >= 0 && id < block.idSlots) block.idTable[id] = id;
    }
  } else {
    AlLog(session, "ZEB Mail: no memory for the id table; every id is asked for");
  }
  SetPluginState(session, PluginState::RebuildWalk);
}

// One user: the id, then its localnet text.
void TakeUser(std::uint32_t session, SessionBlock& block, const std::uint8_t* result) {
  const std::int32_t id = proto::LoadI32(result);
  const auto* localnet = reinterpret_cast<const char*>(result + 4);
  CopyText(block.netId, FieldText(localnet, kMaxNetId));
  AppendRebuildRecord(session, id, FieldText(block.netId));
}

bool IsListed(const SessionBlock& block, std::int32_t id) {
  return block.idTable == nullptr || block.idTable[id] != kUnlisted;
}

}  // namespace

void WalkStep(std::uint32_t session) {
  bool finished = false;
  {
    BlockLoan block(session);
    if (!block) return;
    if (block->walkId < block->idSlots) {
      const std::int32_t id = block->walkId;
      SendToTerminal(session, proto::EmptyPacket(Command::RebuildTick,
                                                 static_cast<std::uint16_t>(id & 0xFFFF)));
      if (!IsListed(*block, id)) {
        AppendRebuildRecord(session, id, "");
      } else {
        char condition[32];
        FormatText(condition, sizeof condition, "id==%ld", static_cast<long>(id));
        AlQuery(session, "user", "id,localnet", condition);
      }
      block->walkId = id + 1;
    } else {
      if (block->registerFile != kNoFile) NoteRebuildEnded();
      CloseFile(block->registerFile);
      finished = true;
    }
  }
  if (finished) {
    SendToTerminal(session, proto::CodePacket(Command::Register));
    SetPluginState(session, PluginState::Running);
  } else {
    SetPluginState(session, PluginState::RebuildWalk);
  }
}

void TakeQueryResult(std::uint32_t session, const std::uint8_t* result) {
  BlockLoan block(session);
  if (!block) return;
  switch (static_cast<PluginState>(AlGetState(session))) {
    case PluginState::RebuildQuery:
      TakeUserList(session, *block, result);
      break;
    case PluginState::RebuildWalk:
      TakeUser(session, *block, result);
      break;
    default:
      break;
  }
}

void AbandonRebuild(SessionBlock& block) {
  if (block.registerFile == kNoFile) return;
  NoteRebuildEnded();
  CloseFile(block.registerFile);
  char path[256];
  if (FormatText(path, sizeof path, "%s\\netid.dat", block.winNetDir)) RemoveFile(path);
}

}  // namespace zeb::server
