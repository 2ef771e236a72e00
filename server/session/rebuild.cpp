// The register rebuild; see rebuild.h.
#include "server/session/rebuild.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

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

using proto::kMaxRegisterUserId;

// A record's place in the register is its user id, so a negative id has no place, and one above
// kMaxRegisterUserId lies past the register's reach.
bool IsAddressable(std::int32_t id) {
  return id >= 0 && id <= kMaxRegisterUserId;
}

// The ids of the list the register can hold, ascending and each once, into
// `ids`; returns how many. The others are counted into `refused` and the
// first of them kept in `firstRefused`.
std::int32_t KeepAddressableIds(const std::uint8_t* list, std::int32_t count, std::int32_t* ids,
                                std::int32_t* refused, std::int32_t* firstRefused) {
  // `ids` needs room for `count` entries, and `refused` must start at 0, since the first refused
  // id is recorded when that counter leaves 0. For the list 5, 2, -1, 5 the loop keeps 5, 2, 5 and
  // refuses -1; sorting and removing duplicates leaves 2, 5, and 2 is returned.
  std::int32_t kept = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t id = proto::LoadI32(list + 4 * static_cast<std::size_t>(i));
    if (IsAddressable(id)) {
      ids[kept++] = id;
    } else if ((*refused)++ == 0) {
      *firstRefused = id;
    }
  }
  // IsListed searches the table by halves, which needs ascending order, so a list that arrives
  // unsorted is put in order here.
  if (!std::is_sorted(ids, ids + kept)) std::sort(ids, ids + kept);
  return static_cast<std::int32_t>(std::unique(ids, ids + kept) - ids);
}

void LogRefusedIds(std::uint32_t session, std::int32_t refused, std::int32_t first) {
  const std::string line = FormatString(
      "netid.dat: %ld user id(s) the register cannot hold (the first: %ld; it holds ids 0 to %ld) "
      "are left out of the rebuild",
      static_cast<long>(refused), static_cast<long>(first), static_cast<long>(kMaxRegisterUserId));
  AlLog(session, line.c_str());
}

// The user list: a count, then that many ids in ascending order. The table
// keeps the ids themselves, so its size follows the host's users, not the
// highest id.
void TakeUserList(std::uint32_t session, SessionBlock& block, const std::uint8_t* result) {
  // A negative count is taken as an empty list.
  const std::int32_t count = std::max<std::int32_t>(0, proto::LoadI32(result));
  std::free(block.idTable);
  // Room for at least one id, even for an empty list: malloc of 0 bytes may return null, and a
  // null table means that every id is asked for.
  block.idTable = static_cast<std::int32_t*>(std::malloc(
      std::max<std::size_t>(1, static_cast<std::size_t>(count)) * sizeof(std::int32_t)));
  std::int32_t refused = 0;
  std::int32_t firstRefused = 0;
  std::int64_t highest = -1;
  if (block.idTable != nullptr) {
    block.idCount = KeepAddressableIds(result + 4, count, block.idTable, &refused, &firstRefused);
    if (block.idCount > 0) highest = block.idTable[block.idCount - 1];
  } else {
    AlLog(session, "ZEB Mail: no memory for the id table; every id is asked for");
    // Without a table the ids are only scanned for the highest one, which still sets the length of
    // the walk. IsListed then answers true for every id.
    block.idCount = count;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t id = proto::LoadI32(result + 4 + 4 * static_cast<std::size_t>(i));
      if (IsAddressable(id)) {
        highest = std::max<std::int64_t>(highest, id);
      } else if (refused++ == 0) {
        firstRefused = id;
      }
    }
  }
  if (refused > 0) LogRefusedIds(session, refused, firstRefused);
  // Ids 2 and 5 give 6 slots, so the walk covers 0 to 5. With no usable id, highest stays -1 and
  // the minimum of 1 leaves a single slot, for id 0.
  block.idSlots = static_cast<std::int32_t>(std::max<std::int64_t>(highest + 1, 1));
  block.walkId = 0;
  // From here on TakeQueryResult reads a result as one user, no longer as a list.
  SetPluginState(session, PluginState::RebuildWalk);
}

// One user: the id, then its localnet text.
void TakeUser(std::uint32_t session, SessionBlock& block, const std::uint8_t* result) {
  // The id is taken from the answer and not from walkId, which WalkStep advances without waiting
  // for the answer.
  const std::int32_t id = proto::LoadI32(result);
  const auto* localnet = reinterpret_cast<const char*>(result + 4);
  CopyText(block.netId, FieldText(localnet, kMaxNetId));
  AppendRebuildRecord(session, id, FieldText(block.netId));
}

bool IsListed(const SessionBlock& block, std::int32_t id) {
  return block.idTable == nullptr ||
         std::binary_search(block.idTable, block.idTable + block.idCount, id);
}

}  // namespace

// Each call handles one id, and the call after the last id finishes the rebuild: 6 slots take
// seven steps. The inner scope ends the loan before FinishRebuild, which is given the session and
// not the block.
void WalkStep(std::uint32_t session) {
  bool finished = false;
  {
    BlockLoan block(session);
    if (!block) return;
    if (block->walkId < block->idSlots) {
      const std::int32_t id = block->walkId;
      // The tick carries only the low 16 bits of the id, so id 65536 is sent as 0 and 65537 as 1.
      SendToTerminal(session, proto::EmptyPacket(Command::RebuildTick,
                                                 static_cast<std::uint16_t>(id & 0xFFFF)));
      if (!IsListed(*block, id)) {
        // An id without a user still gets a record, an empty one; skipping it would shift every
        // later user to the wrong place.
        AppendRebuildRecord(session, id, "");
      } else {
        char condition[32];
        FormatText(condition, sizeof condition, "id==%ld", static_cast<long>(id));
        AlQuery(session, "user", "id,localnet", condition);
      }
      block->walkId = id + 1;
    } else {
      finished = true;
    }
  }
  if (finished) {
    FinishRebuild(session);
    SendToTerminal(session, proto::CodePacket(Command::Register));
    SetPluginState(session, PluginState::Running);
  } else {
    SetPluginState(session, PluginState::RebuildWalk);
  }
}

void TakeQueryResult(std::uint32_t session, const std::uint8_t* result) {
  BlockLoan block(session);
  if (!block) return;
  // The bytes do not say what they are, so the state decides how they are read. A result that
  // arrives in any other state is ignored.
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

// EndSession calls this for every block, whether or not a rebuild ran, so DiscardRebuild has to
// cope with a session that never began one.
void AbandonRebuild(SessionBlock& block) {
  DiscardRebuild(block);
}

}  // namespace zeb::server
