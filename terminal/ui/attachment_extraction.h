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
//
// Where the message leaves the rules open, the extraction decides so that
// no byte of a part is lost:
// - A part met before any "boundary=" line (a MIME message that is not
//   multipart) runs to the end of the message file; a base64 part also
//   ends at a line that begins with "--", which no base64 data line can.
//   A "boundary=" line that leaves no text (boundary="") is passed over.
// - A Content-Type line naming application/octet-stream without "name="
//   takes the name from the first later header line of the part (up to the
//   empty line) that is a continuation line or a Content-Disposition line
//   and holds "name=" (so "filename=" too); without one the proposed name
//   is empty, and the dialog or zebextract names the file.
// - A name without a double quote is the text after "name=" up to the
//   first ';' or the line end, blanks around it trimmed; so is a name with
//   an opening quote only.
// - Boundary and name texts are kept whole, whatever their length; the
//   proposed name is cut to 255 characters by SafeProposedName.
// - In an x-uuencode part, the lines before its "begin" line are skipped,
//   but the boundary still ends the part there (an empty file stays).
// - A uuencode start line of fewer than three words proposes an empty name.
// - A write that fails (a full disk) ends the extraction; the file keeps
//   what was written and is reported with complete false.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace zeb::terminal {

using ChooseTarget = std::function<std::optional<std::string>(const std::string& proposedName)>;

// Where a part goes when the caller opens the file itself (zebextract
// creates each one exclusively): the open file, which the extraction closes
// at the part's end, and its path. kNoFile ends the extraction.
struct PartTarget {
  FileHandle file = kNoFile;
  std::string path;
};
using OpenTarget = std::function<PartTarget(const std::string& proposedName)>;

struct ExtractedFile {
  std::string path;
  std::uint64_t size = 0;
  bool complete = true;  // false: a write failed, and the extraction ended there
};

// The files written, in the order the parts stand in the message; empty
// when the message file cannot be opened or holds no part that fits.
std::vector<ExtractedFile> ExtractMimeParts(const char* messagePath, const ChooseTarget& choose);
std::vector<ExtractedFile> ExtractUuencodedFile(const char* messagePath,
                                                const ChooseTarget& choose);
// The same with the target opened by `open`; with `choose`, the chosen file
// is created, or emptied when it exists.
std::vector<ExtractedFile> ExtractMimeParts(const char* messagePath, const OpenTarget& open);
std::vector<ExtractedFile> ExtractUuencodedFile(const char* messagePath, const OpenTarget& open);

// The last path component of a name from a message, with control
// characters, '/' and '\' removed; empty for "." and "..", and for a name
// with nothing left. Cut to kMaxProposedName characters, so that it fits
// the Save As dialog's file buffer with its terminator.
inline constexpr std::size_t kMaxProposedName = 255;
std::string SafeProposedName(std::string_view name);

// The module's detach command, on the message file "<localDir>\uucpmail\<name>"
// with the Save As dialog of the session's fileDialog for each part.
void ExtractMime(const char* messageName);
void ExtractUuencoded(const char* messageName);

}  // namespace zeb::terminal
