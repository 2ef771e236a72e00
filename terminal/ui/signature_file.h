// The caller's signature: the file "%s%s.sig" (moduleDir, folderName), its
// whole content the text as the editor's control produced it (CR LF line
// ends), no header, no terminator. A site default "zebsig.txt" in the module
// directory becomes the caller's signature when the caller has none; a
// caller with neither gets "Please edit this signature file.", written to a
// new signature file at once.
#pragma once

#include <string>

namespace zeb::terminal {

std::string SignaturePath();
// Loads the signature into messageBuffer.
void LoadSignature();

}  // namespace zeb::terminal
