// Saving the files attached to a message: every application/octet-stream
// part in base64 or x-uuencode of a MIME message, or the first uuencoded
// file ("begin" line to "end" line) of any other message. The message file
// is read line by line in text mode, at most 511 characters a read.
//
// Each part found is offered in turn: `choose` gets the name the message
// proposes for it, made safe (SafeProposedName), and answers the path to
// write it to, or nothing to end the extraction there (a cancelled Save As
// dialog). A file that cannot be created ends the extraction too. What was
// written stays written.
//
// The read window runs ExtractMime / ExtractUuencoded with the module's
// Save As dialog; zebextract runs the same extraction into a directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::terminal {

using ChooseTarget = std::function<std::optional<std::string>(const std::string& proposedName)>;

struct ExtractedFile {
  std::string path;
  std::uint64_t size = 0;
};

// The files written, in the order the parts stand in the message; empty
// when the message file cannot be opened or holds no part that fits.
std::vector<ExtractedFile> ExtractMimeParts(const char* messagePath, const ChooseTarget& choose);
std::vector<ExtractedFile> ExtractUuencodedFile(const char* messagePath,
                                                const ChooseTarget& choose);

// The last path component of a name from a message, with control
// characters, '/' and '\' removed; empty for "." and "..", and for a name
// with nothing left.
std::string SafeProposedName(std::string_view name);

// The module's detach command, on the message file "<localDir>\uucpmail\<name>"
// with the Save As dialog of the session's fileDialog for each part.
void ExtractMime(const char* messageName);
void ExtractUuencoded(const char* messageName);

}  // namespace zeb::terminal
