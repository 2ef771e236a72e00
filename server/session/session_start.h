// Starting and ending a caller's session (PLUGTYPE, PLUGDESTROY), and the
// entry points that only answer.
//
// StartSession: state Running; the 255-byte name buffer cleared; "Entering
// ZEB Mail" in the host log and "Plug-In: ZEB Mail" as the status; the
// block created and borrowed; the zero-filled message buffer allocated; the
// site directory named from the site code; the settings read. When a
// required setting is still unset the state becomes Ending and the result is
// 1 with the name buffer left empty; otherwise the name buffer holds
// "zebterm.dll" and the result is 3.
//
// EndSession frees what StartSession and a rebuild made (the id table, the
// message buffer, the block), closes a register or attachment file still
// open, and logs "Leaving ZEB Mail".
#pragma once

#include <cstdint>

namespace zeb::server {

inline constexpr char kTerminalModuleFile[] = "zebterm.dll";
inline constexpr char kPluginStatus[] = "Plug-In: ZEB Mail";
inline constexpr std::size_t kNameBufferSize = 255;

std::int16_t StartSession(std::uint32_t session, char* name);
void EndSession(std::uint32_t session);

// PLUGDIALOG: the module has no dialog of its own; the session is to end.
std::int16_t EndOnDialog(std::uint32_t session);

}  // namespace zeb::server
