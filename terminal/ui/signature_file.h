// The caller's signature: the file "%s%s.sig" (moduleDir, folderName), its
// whole content the text as the editor's control produced it (CR LF line
// ends), no header, no terminator. A site default "zebsig.txt" in the module
// directory becomes the caller's signature when the caller has none; a
// caller with neither gets "Please edit this signature file.", written to a
// new signature file at once.
//
// The file is only ever replaced whole: written under a temporary name,
// flushed and renamed, so a crash leaves the old signature or the new one.
// It must fit messageBuffer with a terminator (at most 64999 bytes).
//
// The editor's text is UTF-8; the file holds it in Windows-1252 when it fits
// that set (as every signature the terminal ever wrote), else in UTF-8, and
// reads either way (platform/text/utf8.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeb::terminal {

inline constexpr std::size_t kMaxSignature = 64999;

std::string SignaturePath();
// Loads the signature into messageBuffer; false when the file is longer
// than the buffer holds, and only its first part was loaded.
bool LoadSignature();
// Replaces the signature file with the text; false when it could not be
// written (the old file is then unchanged).
bool SaveSignature(std::string_view text);
// The bytes the file holds for a text.
std::string StoredSignature(std::string_view text);

}  // namespace zeb::terminal
