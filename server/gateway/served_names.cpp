// The per-caller list of served message names; see served_names.h.
#include "server/gateway/served_names.h"

#include <cerrno>
#include <string>

namespace zeb::server {
namespace {

// A name the list's lines can hold: a line beginning with '-' is a dropped
// name, and a line break would end the name early.
bool FitsList(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.find('\n') == std::string::npos;
}

// The lines of the names; one a line cannot hold is left out, so it is
// never served.
std::string Joined(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) {
    if (!FitsList(name)) continue;
    lines += name;
    lines += '\n';
  }
  return lines;
}

bool AppendAt(FileHandle file, std::int64_t end, const std::string& lines) {
  return SeekFile(file, end, SeekFrom::Start) == end &&
         WriteFile(file, lines.data(), static_cast<std::uint32_t>(lines.size())) ==
             static_cast<std::int32_t>(lines.size());
}

}  // namespace

bool ServedNames::Hold() {
  Release();
  const std::string lockPath = listPath_ + ".lck";
  lock_ = OpenOrCreateFile(lockPath.c_str());
  if (lock_ == kNoFile) return false;
  if (!LockFile(lock_, LockKind::Exclusive) || !Refresh()) {
    Release();
    return false;
  }
  return true;
}

void ServedNames::Release() {
  if (lock_ != kNoFile) UnlockFile(lock_);
  CloseFile(lock_);
}

ServedNames::~ServedNames() {
  Release();
  CloseFile(list_);
}

// Reads what was appended since the last hold, or the whole list when it
// is another file now (rewritten, removed, or the first hold). The file of
// the last hold stays open until it has been compared, so that no new file
// can have taken its identity.
bool ServedNames::Refresh() {
  FileHandle opened = OpenFile(listPath_.c_str(), FileAccess::ReadWrite);
  const bool writable = opened != kNoFile;
  if (opened == kNoFile && errno != ENOENT) opened = OpenFile(listPath_.c_str(), FileAccess::Read);
  FileId id;
  if (opened == kNoFile) {
    if (errno != ENOENT) return false;
    id = FileId{};  // no list: nothing served yet
  } else if (!FileIdOf(opened, &id)) {
    CloseFile(opened);
    return false;
  }
  const bool same = list_ != kNoFile && id == known_;
  CloseFile(list_);
  list_ = opened;
  writable_ = writable;
  const std::int64_t length = list_ == kNoFile ? 0 : FileLength(list_);
  if (length < 0) return false;
  if (!same || length < readTo_) {
    live_.clear();
    dropped_ = 0;
    readTo_ = 0;
    known_ = id;
  }
  return length == readTo_ || ReadNewLines(length);
}

bool ServedNames::ReadNewLines(std::int64_t length) {
  std::string text(static_cast<std::size_t>(length - readTo_), '\0');
  if (SeekFile(list_, readTo_, SeekFrom::Start) != readTo_ ||
      ReadFile(list_, text.data(), static_cast<std::uint32_t>(text.size())) !=
          static_cast<std::int32_t>(text.size())) {
    return false;
  }
  const std::size_t whole = text.rfind('\n') + 1;  // 0 when no line ends
  Apply(std::string_view(text).substr(0, whole));
  readTo_ += static_cast<std::int64_t>(whole);
  // Nobody else writes while this hold lasts: a line without its end is
  // what a killed writer left, and later lines must not be joined to it.
  if (whole < text.size() && writable_) TruncateFile(list_, readTo_);
  return true;
}

void ServedNames::Apply(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.empty()) continue;
    if (line[0] == '-') {
      live_.erase(std::string(line.substr(1)));
      ++dropped_;
    } else {
      live_.emplace(line);
    }
  }
}

bool ServedNames::Add(const std::vector<std::string>& names) {
  const std::string lines = Joined(names);
  if (!lines.empty()) {
    if (list_ == kNoFile) {
      list_ = OpenOrCreateFile(listPath_.c_str());
      writable_ = list_ != kNoFile;
      if (list_ == kNoFile || !FileIdOf(list_, &known_)) return false;
    }
    if (!AppendAt(list_, readTo_, lines) || !FlushFile(list_)) {
      if (writable_) TruncateFile(list_, readTo_);  // no half-written name stays
      return false;
    }
    Apply(lines);
    readTo_ += static_cast<std::int64_t>(lines.size());
  }
  if (dropped_ > live_.size()) Compact();
  return true;
}

void ServedNames::Drop(std::string_view name) {
  if (live_.erase(std::string(name)) == 0 || list_ == kNoFile) return;
  const std::string line = "-" + std::string(name) + "\n";
  if (AppendAt(list_, readTo_, line)) {
    readTo_ += static_cast<std::int64_t>(line.size());
    ++dropped_;
  } else if (writable_) {
    TruncateFile(list_, readTo_);  // the drop is lost, as in a crash
  }
}

// Rewrites the list with its live names only, through a temporary file, and
// goes on with the new file.
void ServedNames::Compact() {
  std::string text;
  for (const std::string& name : live_) {
    text += name;
    text += '\n';
  }
  const std::string temporary = listPath_ + ".tmp";
  FileHandle out = CreateFile(temporary.c_str());
  if (out == kNoFile) return;
  FileId id;
  const bool written =
      WriteFile(out, text.data(), static_cast<std::uint32_t>(text.size())) ==
          static_cast<std::int32_t>(text.size()) &&
      FlushFile(out) && FileIdOf(out, &id);
  CloseFile(out);
  if (!written || !RenameFile(temporary.c_str(), listPath_.c_str())) {
    RemoveFile(temporary.c_str());
    return;
  }
  CloseFile(list_);
  list_ = OpenFile(listPath_.c_str(), FileAccess::ReadWrite);
  writable_ = list_ != kNoFile;
  known_ = id;
  readTo_ = static_cast<std::int64_t>(text.size());
  dropped_ = 0;
}

}  // namespace zeb::server
