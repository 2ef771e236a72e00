// The terminal module's life: PLUGINIT, the state machine that PLUGPROCESS
// advances one step per call, the packets from the server (PLUGCOMMAND), and
// PLUGDESTROY. The opening exchange runs by itself: Hello, Register,
// Domain, NetId, CoSysop, FolderName, then Ready and the option window.
#pragma once

#include <cstdint>

namespace zeb::terminal {

std::int16_t StartTerminal(std::uint32_t session);
// One step: the opening exchange's next send, or once idle the next queued
// request (requests.h). 0.
std::int16_t StepTerminal(std::uint32_t session);
// 2 for Exit, 1 for every other packet.
std::int16_t HandleServerPacket(std::uint32_t session, const std::uint8_t* packet,
                                std::uint16_t length);
std::int16_t EndTerminal();

}  // namespace zeb::terminal
