// The per-caller list of served message names; see served_names.h.
#include "server/gateway/served_names.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/files/files.h"

namespace zeb::server {
namespace {

struct ListState {
  std::set<std::string> live;
  std::size_t dropped = 0;  // tombstone lines in the file
};

std::string ReadAll(FileHandle file) {
  std::string text;
  const std::int64_t length = FileLength(file);
  if (length <= 0 || SeekFile(file, 0, SeekFrom::Start) < 0) return text;
  text.resize(static_cast<std::size_t>(length));
  const std::int32_t n = ReadFile(file, text.data(), static_cast<std::uint32_t>(length));
  text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return text;
}

ListState Parse(const std::string& text) {
  ListState state;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();  // a torn last line is ignored
    else {
      const std::string_view line(text.data() + start, end - start);
      if (!line.empty() && line[0] == '-') {
        state.live.erase(std::string(line.substr(1)));
        ++state.dropped;
      } else if (!line.empty()) {
        state.live.insert(std::string(line));
      }
    }
    start = end + 1;
  }
  return state;
}

bool Append(FileHandle file, const std::string& lines) {
  return SeekFile(file, 0, SeekFrom::End) >= 0 &&
         WriteFile(file, lines.data(), static_cast<std::uint32_t>(lines.size())) >= 0 &&
         FlushFile(file);
}

// Rewrites the list with its live names only, through a temporary file.
void Compact(const char* listPath, const ListState& state) {
  std::string text;
  for (const std::string& name : state.live) text += name + "\n";
  const std::string temporary = std::string(listPath) + ".tmp";
  FileHandle out = CreateFile(temporary.c_str());
  if (out == kNoFile) return;
  const bool written = WriteFile(out, text.data(), static_cast<std::uint32_t>(text.size())) >= 0 &&
                       FlushFile(out);
  CloseFile(out);
  if (!written || !RenameFile(temporary.c_str(), listPath)) RemoveFile(temporary.c_str());
}

// Changes to a list are serialised on a side file, so that a compaction,
// which replaces the list, never strands a writer on the old file.
class ListLock {
 public:
  explicit ListLock(const char* listPath) {
    const std::string path = std::string(listPath) + ".lck";
    file_ = OpenOrCreateFile(path.c_str());
    if (file_ != kNoFile && !LockFile(file_, LockKind::Exclusive)) CloseFile(file_);
  }
  ~ListLock() { CloseFile(file_); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  explicit operator bool() const { return file_ != kNoFile; }

 private:
  FileHandle file_ = kNoFile;
};

std::string ReadList(const char* listPath) {
  FileHandle file = OpenFile(listPath, FileAccess::Read);
  if (file == kNoFile) return {};
  std::string text = ReadAll(file);
  CloseFile(file);
  return text;
}

bool AppendToList(const char* listPath, const std::string& lines) {
  FileHandle file = OpenOrCreateFile(listPath);
  if (file == kNoFile) return false;
  const bool appended = Append(file, lines);
  CloseFile(file);
  return appended;
}

// A name the list's lines can hold: a line beginning with '-' is a dropped
// name, and a line break would end the name early.
bool FitsList(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.find('\n') == std::string::npos;
}

}  // namespace

bool AddServedNames(const char* listPath, const std::vector<std::string>& names) {
  ListLock lock(listPath);
  if (!lock) return false;
  std::string lines;
  for (const std::string& name : names) {
    if (FitsList(name)) lines += name + "\n";  // one it cannot hold is never served
  }
  if (!lines.empty() && !AppendToList(listPath, lines)) return false;
  const ListState state = Parse(ReadList(listPath));
  if (state.dropped > state.live.size()) Compact(listPath, state);
  return true;
}

bool IsServedName(const char* listPath, std::string_view name) {
  return Parse(ReadList(listPath)).live.count(std::string(name)) != 0;
}

void DropServedName(const char* listPath, std::string_view name) {
  ListLock lock(listPath);
  if (lock) AppendToList(listPath, "-" + std::string(name) + "\n");
}

}  // namespace zeb::server
