// Small files read and replaced whole; see atomic_file.h.
#include "site/transport/atomic_file.h"

#include <cerrno>
#include <cstdint>

#include "platform/files/files.h"

namespace zeb::site {

// Replaces a file by way of a flushed temporary and a rename, and reads one back with a bound;
// both report failure through errno.
bool ReplaceFile(const std::string& path, std::string_view content) {
  // "spool/job" has its slash at 5, so the name starts at 6 and the temporary is "spool/.job.tmp".
  const std::size_t slash = path.find_last_of("\\/");
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  const std::string temporary = path.substr(0, nameAt) + "." + path.substr(nameAt) + ".tmp";
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return false;
  // The flush comes before the rename, so the real name never passes to text that is not yet on
  // the disk.
  const bool written =
      WriteFile(file, content.data(), static_cast<std::uint32_t>(content.size())) >= 0 &&
      FlushFile(file);
  const int cause = errno;
  CloseFile(file);
  if (written && RenameFile(temporary.c_str(), path.c_str())) return true;
  RemoveFile(temporary.c_str());
  errno = written ? errno : cause;
  return false;
}

bool ReadWholeSmallFile(const std::string& path, std::size_t limit, std::string* text) {
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) return false;
  // With limit 10, a file of 25 bytes yields 11. When the read fails, the text is left as these
  // NULs and must not be used.
  text->assign(limit + 1, '\0');
  const std::int32_t got = ReadFile(file, text->data(), static_cast<std::uint32_t>(text->size()));
  const int cause = errno;
  CloseFile(file);
  errno = cause;
  if (got < 0) return false;
  text->resize(static_cast<std::size_t>(got));
  return true;
}

}  // namespace zeb::site
