// The rebuild of a missing NetID register, spread over the periodic steps
// of the session that found it missing: the session asks the host for its
// user ids (state RebuildQuery), keeps those the register can hold in its id
// table (ascending; its size follows the host's users, not the highest id,
// and an id past the register's reach is logged and left out), then walks
// every id from 0 to the highest one per step (state RebuildWalk), sending
// one RebuildTick each, writing an empty record for an id the host does not
// list and asking the host for a listed user's NetID, whose record is
// written when the answer arrives. Past the last id the register is put in
// place whole (see netid_register.h) and the terminal gets its Register
// answer. So record k holds user id k for every k up to the highest id.
#pragma once

#include <cstdint>

#include "server/session/session_block.h"

namespace zeb::server {

// One step of the walk; the session's state is RebuildWalk.
void WalkStep(std::uint32_t session);
// A query result in the rebuild states: the user list, or one user.
void TakeQueryResult(std::uint32_t session, const std::uint8_t* result);
// The session ends with the rebuild unfinished: its temporary register is
// removed, and no register is left, so the next caller rebuilds it whole.
void AbandonRebuild(SessionBlock& block);

}  // namespace zeb::server
