// Distribution of the terminal module: the server answers the host's three
// questions about "zebterm.dll", the copy it keeps beside itself (found by
// the bare name in the module directory): which module to hand to the
// terminal (PLUGNEXTDLL), how large it is (PLUGDLLSIZE), and whether the
// terminal's copy is current (PLUGDLLVERIFY).
//
// Verification results: 0 = the terminal's copy has the server copy's file
// version; 3 = another version, or the server copy's CompanyName is not "ZEB
// Software" (compared without regard to case); 1 = no comparison was made
// (the host passed an empty text, or the server copy has no usable version
// information). Nothing here logs.
#pragma once

#include <cstdint>

namespace zeb::server {

// Each text buffer the host passes must hold at least this many bytes.
inline constexpr std::size_t kDescriptionBufferSize = 64;

std::int16_t NameNextModule(std::uint32_t session, char* first, char* second);
std::uint32_t TerminalModuleSize();
std::int16_t VerifyTerminalModule(const void* fixedVersion, char* company, char* module,
                                  char* version, char* product);

}  // namespace zeb::server
