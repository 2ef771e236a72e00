// The signature file; see signature_file.h.
#include "terminal/ui/signature_file.h"

#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

// Moves the caller's signature between its disk file and the session's messageBuffer. Loading lets
// a site default take the file's place first, then reads, converts to UTF-8 and cuts to what the
// buffer holds; saving converts the other way and puts a finished temporary file in place of the
// old one. When no file opens, loading calls saving, so the placeholder lands in the buffer and on
// disk.
constexpr char kDefaultSignature[] = "Please edit this signature file.";

}  // namespace

std::string SignaturePath() {
  return FormatString("%s%s.sig", Session().moduleDir, Session().folderName);
}

std::string StoredSignature(std::string_view text) {
  return StoredTextFromUtf8(text);
}

bool SaveSignature(std::string_view text) {
  const std::string stored = StoredSignature(text);
  const std::string path = SignaturePath();
  const std::string temporary = path + ".new";
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return false;
  const bool written =
      WriteFile(file, stored.data(), static_cast<std::uint32_t>(stored.size())) >= 0 &&
      FlushFile(file);
  CloseFile(file);
  // The file is closed before the rename. When writing, flushing or renaming fails, the temporary
  // file is removed.
  if (written && RenameFile(temporary.c_str(), path.c_str())) return true;
  RemoveFile(temporary.c_str());
  return false;
}

bool LoadSignature() {
  TerminalSession& s = Session();
  if (s.messageBuffer == nullptr) return true;
  const std::string path = SignaturePath();
  const std::string siteDefault = FormatString("%szebsig.txt", s.moduleDir);
  // An existing signature wins, because this rename does not replace; the open below then decides
  // what was found.
  if (FileExists(siteDefault.c_str())) RenameFileNoReplace(siteDefault.c_str(), path.c_str());
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) {
    CopyText(s.messageBuffer, kMessageBufferSize, kDefaultSignature);
    SaveSignature(kDefaultSignature);
    return true;
  }
  std::string stored(kMaxSignature, '\0');
  const std::int32_t n = ReadFile(file, stored.data(), kMaxSignature);
  stored.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  bool whole = FileLength(file) <= static_cast<std::int64_t>(kMaxSignature);
  CloseFile(file);
  // Windows-1252 text grows in UTF-8; what the buffer cannot hold is cut at a
  // character and reported like a file too long.
  const std::string text = StoredTextToUtf8(whole ? stored : std::string(CutUtf8(stored, n)));
  // For example, 40000 bytes of a Windows-1252 accented letter become 80000 bytes of UTF-8; the
  // cut leaves 64998, as 64999 would split a letter, and whole turns false.
  const std::string_view shown = CutUtf8(text, kMaxSignature);
  whole = whole && shown.size() == text.size();
  CopyText(s.messageBuffer, kMessageBufferSize, shown);
  return whole;
}

}  // namespace zeb::terminal
