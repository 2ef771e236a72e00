// The two host calls every part of the server module makes in its own
// terms: a packet to the caller's terminal, and the plug-in state.
#pragma once

#include <cstdint>

#include "hosts/server/alchemw.h"
#include "proto/packet.h"
#include "server/session/session_block.h"

namespace zeb::server {

inline void SendToTerminal(std::uint32_t session, const proto::OutPacket& packet) {
  AlSendPacket(session, packet.data(), packet.length);
}

inline void SetPluginState(std::uint32_t session, PluginState state) {
  AlSetState(session, static_cast<std::uint16_t>(state));
}

}  // namespace zeb::server
