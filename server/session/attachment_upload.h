// The attachment of a posting on its way in (AttachBegin, AttachText,
// AttachData, AttachHeaderEnd, then PostEnd or AttachAbort): kept in a
// temporary file of the session's own, "%s\temp\<pid>-<session>-<name>"
// below WinNetDir, whose name part is the last component of the name the
// terminal gave, every byte but letters, digits, '.', '-', '_' and '+'
// made '_', cut to kAttachmentNameLength ("attachment" when nothing is
// left, or only dots), so that no name can reach outside the directory or
// fail to fit the path. The lines are gathered in the session's
// attachment buffer and written in blocks.
//
// A file that cannot be made or written whole marks the attachment lost
// (logged with the reason): the posting is then refused at PostEnd
// (spool_writer.h), never sent without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/session/session_block.h"

namespace zeb::server {

inline constexpr std::size_t kAttachmentNameLength = 64;

// The name part of the temporary file for a name the terminal gave.
std::string AttachmentFileName(std::string_view name);

// Starts the file anew (an earlier one of the session goes).
void BeginAttachment(std::uint32_t session, SessionBlock& block, std::string_view name);
void WriteToAttachment(std::uint32_t session, SessionBlock& block, std::string_view text);
// At PostEnd: the rest written, the file closed for the message writer.
void EndAttachment(std::uint32_t session, SessionBlock& block);
// An abandoned posting, or the session's end: the file closed and deleted.
void DropAttachment(SessionBlock& block);

}  // namespace zeb::server
