// The signature file; see signature_file.h.
#include "terminal/ui/signature_file.h"

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

constexpr char kDefaultSignature[] = "Please edit this signature file.";

}  // namespace

std::string SignaturePath() {
  // No separator is inserted, so moduleDir must bring its own: "C:\ZEB\" and "ANN" give
  // "C:\ZEB\ANN.sig".
  return FormatString("%s%s.sig", Session().moduleDir, Session().folderName);
}

bool SaveSignature(std::string_view text) {
  const std::string path = SignaturePath();
  const std::string temporary = path + ".new";
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return false;
  // The flush comes before the rename, so that the final name never stands for data not yet
  // written out.
  const bool written =
      WriteFile(file, text.data(), static_cast<std::uint32_t>(text.size())) >= 0 && FlushFile(file);
  CloseFile(file);
  if (written && RenameFile(temporary.c_str(), path.c_str())) return true;
  RemoveFile(temporary.c_str());
  return false;
}

bool LoadSignature() {
  TerminalSession& s = Session();
  if (s.messageBuffer == nullptr) return true;
  const std::string path = SignaturePath();
  const std::string siteDefault = FormatString("%szebsig.txt", s.moduleDir);
  // The rename gives way to an existing signature, and it must precede the open below for the site
  // default to be loaded in this same call.
  if (FileExists(siteDefault.c_str())) RenameFileNoReplace(siteDefault.c_str(), path.c_str());
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) {
    CopyText(s.messageBuffer, kMessageBufferSize, kDefaultSignature);
    SaveSignature(kDefaultSignature);
    return true;
  }
  const std::int32_t n = ReadFile(file, s.messageBuffer, kMaxSignature);
  // A failed read leaves an empty text. A file of 65000 bytes loads 64999, puts the terminator at
  // index 64999 and makes the result false.
  s.messageBuffer[n < 0 ? 0 : n] = '\0';
  const bool whole = FileLength(file) <= static_cast<std::int64_t>(kMaxSignature);
  CloseFile(file);
  return whole;
}

}  // namespace zeb::terminal
