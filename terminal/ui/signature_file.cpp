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
  return FormatString("%s%s.sig", Session().moduleDir, Session().folderName);
}

void LoadSignature() {
  TerminalSession& s = Session();
  if (s.messageBuffer == nullptr) return;
  const std::string path = SignaturePath();
  const std::string siteDefault = FormatString("%szebsig.txt", s.moduleDir);
  if (FileExists(siteDefault.c_str())) RenameFileNoReplace(siteDefault.c_str(), path.c_str());
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) {
    CopyText(s.messageBuffer, kMessageBufferSize, kDefaultSignature);
    file = CreateFile(path.c_str());
    if (file != kNoFile) WriteFile(file, kDefaultSignature, sizeof kDefaultSignature - 1);
  } else {
    const std::int32_t n = ReadFile(file, s.messageBuffer, kMessageBufferSize - 1);
    s.messageBuffer[n < 0 ? 0 : n] = '\0';
  }
  CloseFile(file);
}

}  // namespace zeb::terminal
