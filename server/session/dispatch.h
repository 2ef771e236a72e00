// The running session: the periodic step (PLUGPROCESS), the packets from
// the terminal (PLUGCOMMAND) and the results of the module's queries
// (PLUGDATA).
//
// Results to the host: ProcessStep 2 = end the session, 1 = the step did
// work, 0 = nothing to do; HandleCommand always 1; HandleQueryResult 0.
#pragma once

#include <cstdint>

namespace zeb::server {

std::int16_t ProcessStep(std::uint32_t session);
std::int16_t HandleCommand(std::uint32_t session, const std::uint8_t* packet,
                           std::uint16_t length);
std::int16_t HandleQueryResult(std::uint32_t session, const void* result);

}  // namespace zeb::server
