// Private-profile (INI) files; see profile.h.
//
// A file is read whole and seen as lines, each kept with its own line end,
// so a write-back can rebuild every line it does not change byte for byte.
// Lookups take the first section whose name matches and, within it, the
// first key that matches. A write holds an exclusive flock on "<file>.lock"
// for its whole read-modify-write, builds the new content in memory and puts
// it in place atomically: a temporary file in the same directory, fsync,
// rename over the file (the temporary removed on any failure). A counter is
// read and advanced inside that same locked step.
#include "platform/profile/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/stale_temporary.h"
#include "platform/text/text.h"

namespace zeb {

namespace {

constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
constexpr std::string_view kNewFileLineEnd = "\r\n";  // as the old settings files had

struct Line {
  std::string_view body;  // the line without its end
  std::string_view end;   // "\r\n", "\n", or empty on a last line without one
};
using Lines = std::vector<Line>;

// A carriage return too: one left at the end of a last line without LF is
// no part of its value, as it is none once the line gains its LF.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

Lines SplitLines(std::string_view content) {
  Lines lines;
  while (!content.empty()) {
    const std::size_t lf = content.find('\n');
    const std::size_t next = lf == std::string_view::npos ? content.size() : lf + 1;
    std::size_t bodyEnd = lf == std::string_view::npos ? content.size() : lf;
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') --bodyEnd;
    lines.push_back({content.substr(0, bodyEnd), content.substr(bodyEnd, next - bodyEnd)});
    content.remove_prefix(next);
  }
  return lines;
}

// The line end the file already uses, judged by its first line.
std::string_view LineEndOf(const Lines& lines) {
  if (lines.empty() || lines.front().end.empty()) return kNewFileLineEnd;
  return lines.front().end;
}

// "[name]" (the name up to ']' or the end of the line, blanks trimmed).
std::optional<std::string_view> SectionHeader(std::string_view body) {
  body = Trim(body);
  if (body.empty() || body.front() != '[') return std::nullopt;
  body.remove_prefix(1);
  return Trim(body.substr(0, body.find(']')));
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

// "key=value" outside comments; a line without '=' is no entry.
std::optional<Entry> KeyEntry(std::string_view body) {
  body = Trim(body);
  if (body.empty() || body.front() == ';' || body.front() == '[') return std::nullopt;
  const std::size_t equals = body.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Entry{Trim(body.substr(0, equals)), Trim(body.substr(equals + 1))};
}

std::size_t FindSection(const Lines& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionHeader(lines[i].body);
    if (name && EqualsNoCase(*name, section)) return i;
  }
  return kNoLine;
}

// The line after the section's last: the next header, or the end of the file.
std::size_t SectionEnd(const Lines& lines, std::size_t header) {
  std::size_t i = header + 1;
  while (i < lines.size() && !SectionHeader(lines[i].body)) ++i;
  return i;
}

std::size_t FindKey(const Lines& lines, std::size_t header, std::string_view key) {
  const std::size_t end = SectionEnd(lines, header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const auto entry = KeyEntry(lines[i].body);
    if (entry && EqualsNoCase(entry->key, key)) return i;
  }
  return kNoLine;
}

// The whole file, or nullopt when it cannot be read (errno tells why).
std::optional<std::string> ReadWhole(const std::string& path) {
  FileHandle file = OpenFile(path.c_str(), FileAccess::Read);
  if (file == kNoFile) return std::nullopt;
  std::string content;
  char chunk[4096];
  std::int32_t got;
  while ((got = ReadFile(file, chunk, sizeof chunk)) > 0) content.append(chunk, got);
  CloseFile(file);
  if (got < 0) return std::nullopt;
  return content;
}

std::optional<std::string_view> ValueIn(const Lines& lines, const char* section, const char* key) {
  const std::size_t header = FindSection(lines, Trim(section));
  if (header == kNoLine) return std::nullopt;
  const std::size_t line = FindKey(lines, header, Trim(key));
  if (line == kNoLine) return std::nullopt;
  return KeyEntry(lines[line].body)->value;
}

std::optional<std::string> LookUp(const char* section, const char* key, const char* file) {
  if (section == nullptr || key == nullptr || file == nullptr) return std::nullopt;
  const auto content = ReadWhole(ProfilePath(file));
  if (!content) return std::nullopt;
  const auto value = ValueIn(SplitLines(*content), section, key);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

// Leading blanks, an optional sign, then at least one decimal digit.
std::optional<std::int32_t> LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > static_cast<std::int64_t>(INT32_MAX) + 1) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Names and values that can stand on one line and be found again.
bool CanWrite(const char* section, const char* key, const char* value, const char* file) {
  if (section == nullptr || key == nullptr || value == nullptr || file == nullptr) return false;
  const std::string_view name = Trim(section);
  const std::string_view k = Trim(key);
  if (name.empty() || HasLineBreak(name) || name.find(']') != std::string_view::npos) return false;
  if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos) return false;
  if (k.front() == ';' || k.front() == '[') return false;
  return !HasLineBreak(value);
}

void AppendLines(std::string& out, const Lines& lines, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) out.append(lines[i].body).append(lines[i].end);
}

// The last line of the section that is not blank (its header at least), so
// a new key goes before the blank lines that close the section.
std::size_t LastFilledLine(const Lines& lines, std::size_t header) {
  std::size_t last = header;
  for (std::size_t i = header + 1; i < SectionEnd(lines, header); ++i) {
    if (!Trim(lines[i].body).empty()) last = i;
  }
  return last;
}

std::string WithNewSection(const Lines& lines, const char* section, std::string_view keyLine) {
  const std::string_view eol = LineEndOf(lines);
  std::string out;
  AppendLines(out, lines, 0, lines.size());
  if (!lines.empty() && lines.back().end.empty()) out.append(eol);
  out.append("[").append(section).append("]").append(eol);
  return out.append(keyLine).append(eol);
}

std::string WithLineReplaced(const Lines& lines, std::size_t line, std::string_view keyLine) {
  std::string out;
  AppendLines(out, lines, 0, line);
  out.append(keyLine).append(lines[line].end);
  AppendLines(out, lines, line + 1, lines.size());
  return out;
}

std::string WithLineAfter(const Lines& lines, std::size_t after, std::string_view keyLine) {
  const std::string_view eol = LineEndOf(lines);
  std::string out;
  AppendLines(out, lines, 0, after + 1);
  if (lines[after].end.empty()) out.append(eol);
  out.append(keyLine).append(eol);
  AppendLines(out, lines, after + 1, lines.size());
  return out;
}

// The file's new content with "key=value" in place (the key as the caller
// spells it, also over a line that spells it in another case).
std::string WithKey(const Lines& lines, const char* section, const char* key, const char* value) {
  const std::string keyLine = std::string(key) + "=" + value;
  const std::size_t header = FindSection(lines, Trim(section));
  if (header == kNoLine) return WithNewSection(lines, section, keyLine);
  const std::size_t line = FindKey(lines, header, Trim(key));
  if (line != kNoLine) return WithLineReplaced(lines, line, keyLine);
  return WithLineAfter(lines, LastFilledLine(lines, header), keyLine);
}

std::string TemporaryOf(const std::string& path, long pid) {
  return path + "." + std::to_string(pid) + ".tmp";
}

// The existing file's permissions carry over to its replacement.
void KeepMode(FileHandle temporary, const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) ::fchmod(temporary, st.st_mode & 07777);
}

void SyncDirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  FileHandle dir = OpenFile(directory.c_str(), FileAccess::Read);
  if (dir != kNoFile) FlushFile(dir);
  CloseFile(dir);
}

bool ReplaceAtomically(const std::string& path, const std::string& content) {
  const std::string temporary = TemporaryOf(path, static_cast<long>(::getpid()));
  FileHandle file = CreateFile(temporary.c_str());
  if (file == kNoFile) return false;
  KeepMode(file, path);
  const auto size = static_cast<std::uint32_t>(content.size());
  bool ok = WriteFile(file, content.data(), size) == static_cast<std::int32_t>(size);
  ok = ok && FlushFile(file);
  CloseFile(file);
  ok = ok && RenameFile(temporary.c_str(), path.c_str());
  if (!ok) {
    const int reason = errno;
    RemoveFile(temporary.c_str());
    errno = reason;
    return false;
  }
  SyncDirectoryOf(path);
  return true;
}

// The value to write, worked out from the file's lines as they are.
using ValueOf = std::function<std::string(const Lines&)>;

bool WriteLocked(const std::string& path, const char* section, const char* key,
                 const ValueOf& valueOf) {
  std::optional<std::string> content = ReadWhole(path);
  if (!content && errno != ENOENT) return false;
  if (!content) content.emplace();
  const Lines lines = SplitLines(*content);
  const std::string value = valueOf(lines);
  return ReplaceAtomically(path, WithKey(lines, section, key, value.c_str()));
}

// The read-modify-write of one key, serialised with every other writer by
// the exclusive lock on "<path>.lock".
bool WriteUnderLock(const char* section, const char* key, const char* file,
                    const ValueOf& valueOf) {
  const std::string path = ProfilePath(file);
  FileHandle lock = OpenOrCreateFile((path + ".lock").c_str());
  if (lock == kNoFile) return false;
  const bool ok = LockFile(lock, LockKind::Exclusive) && WriteLocked(path, section, key, valueOf);
  const int reason = errno;
  CloseFile(lock);  // closing the lock file's only handle releases the lock
  errno = reason;
  return ok;
}

bool Refuse() {
  errno = EINVAL;
  return false;
}

}  // namespace

std::string ProfilePath(std::string_view fileName) {
  return LocateFile(fileName, "ZEB_PROFILE_DIR");
}

std::string ProfileReadProblem(const char* file) {
  const std::string path = ProfilePath(file != nullptr ? file : "");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char byte;
  const bool readable = fd >= 0 && ::read(fd, &byte, 1) >= 0;
  const int error = errno;
  if (fd >= 0) ::close(fd);
  return readable ? std::string() : path + ": " + std::strerror(error);
}

std::size_t ProfileReadText(const char* section, const char* key, const char* fallback, char* out,
                            std::size_t size, const char* file) {
  if (out == nullptr || size == 0) return 0;
  const std::optional<std::string> value = LookUp(section, key, file);
  const std::string_view text =
      value ? std::string_view(*value) : std::string_view(fallback != nullptr ? fallback : "");
  CopyText(out, size, text);
  return BoundedLength(out, size);
}

std::int32_t ProfileReadInt(const char* section, const char* key, std::int32_t fallback,
                            const char* file) {
  const std::optional<std::string> value = LookUp(section, key, file);
  if (!value) return fallback;
  return LeadingInteger(*value).value_or(fallback);
}

bool ProfileWriteText(const char* section, const char* key, const char* value, const char* file) {
  if (!CanWrite(section, key, value, file)) return Refuse();
  return WriteUnderLock(section, key, file, [value](const Lines&) { return std::string(value); });
}

bool ProfileAdvanceInt(const char* section, const char* readKey, const char* writeKey,
                       std::int32_t fallback, const char* file,
                       const std::function<std::int32_t(std::int32_t)>& next) {
  if (readKey == nullptr || !next || !CanWrite(section, writeKey, "", file)) return Refuse();
  return WriteUnderLock(section, writeKey, file, [&](const Lines& lines) {
    const auto current = ValueIn(lines, section, readKey);
    const std::int32_t taken = current ? LeadingInteger(*current).value_or(fallback) : fallback;
    return std::to_string(next(taken));
  });
}

int ProfileRemoveStaleTemporaries(const char* file) {
  const std::string path = ProfilePath(file != nullptr ? file : "");
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    const std::optional<std::int64_t> pid = LeadingNumber(rest, ".tmp");
    if (!pid || rest != std::to_string(*pid) + ".tmp") continue;
    const std::string temporary = directory + "/" + std::string(name);
    if (IsStaleTemporary(temporary.c_str(), *pid) && RemoveFile(temporary.c_str())) ++removed;
  }
  ::closedir(listing);
  return removed;
}

}  // namespace zeb
