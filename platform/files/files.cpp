// Files for the modules on POSIX; see files.h.
//
// Every call that takes a path turns it native first (backslashes become
// '/'), so the modules keep forming paths the way they always have. Handles
// are plain descriptors opened with O_CLOEXEC, so a host that starts a
// program never leaks a session's files into it. Reads and writes are
// complete: partial transfers and EINTR are retried here, not by callers.
// Locks are flock(2) locks, which belong to the open file: two handles in
// one process exclude each other, and closing one never drops another's lock.
#include "platform/files/files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include "platform/text/text.h"

namespace zeb {

namespace {

constexpr mode_t kNewFileMode = 0666;  // the umask takes away the rest
constexpr mode_t kNewDirectoryMode = 0777;

FileHandle OpenNative(const char* path, int flags) {
  if (path == nullptr) {
    errno = EINVAL;
    return kNoFile;
  }
  const std::string native = NativePath(path);
  int fd;
  do {
    fd = ::open(native.c_str(), flags | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int AccessFlags(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return O_RDONLY;
    case FileAccess::Write:
      return O_WRONLY;
    case FileAccess::ReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

int Whence(SeekFrom from) {
  switch (from) {
    case SeekFrom::Start:
      return SEEK_SET;
    case SeekFrom::Current:
      return SEEK_CUR;
    case SeekFrom::End:
      return SEEK_END;
  }
  return SEEK_SET;
}

// The byte count a call may move so that it still fits the int32 result.
std::uint32_t Clamped(std::uint32_t n) {
  return std::min<std::uint32_t>(n, static_cast<std::uint32_t>(INT32_MAX));
}

bool HasDirectoryPart(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

std::string JoinPath(std::string directory, std::string_view name) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  directory.append(name);
  return directory;
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// The main program's own entry in the link map carries no usable name (the
// loader reports what the program was started as), so it is named through
// /proc instead.
const char* ObjectPath(const Dl_info& info, const link_map* map) {
  const bool mainProgram = map == nullptr || map->l_prev == nullptr || map->l_name[0] == '\0';
  return mainProgram ? "/proc/self/exe" : info.dli_fname;
}

}  // namespace

std::string NativePath(std::string_view systemPath) {
  std::string native(systemPath);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

FileHandle OpenFile(const char* path, FileAccess access) {
  return OpenNative(path, AccessFlags(access));
}

FileHandle CreateFile(const char* path) {
  return OpenNative(path, O_RDWR | O_CREAT | O_TRUNC);
}

FileHandle OpenOrCreateFile(const char* path) {
  return OpenNative(path, O_RDWR | O_CREAT);
}

std::int32_t ReadFile(FileHandle file, void* buffer, std::uint32_t n) {
  n = Clamped(n);
  auto* bytes = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(file, bytes + done, n - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  return static_cast<std::int32_t>(done);
}

std::int32_t WriteFile(FileHandle file, const void* buffer, std::uint32_t n) {
  n = Clamped(n);
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint32_t done = 0;
  while (done < n) {
    const ssize_t put = ::write(file, bytes + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    done += static_cast<std::uint32_t>(put);
  }
  return static_cast<std::int32_t>(done);
}

std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekFrom from) {
  return ::lseek(file, static_cast<off_t>(offset), Whence(from));
}

std::int64_t FileLength(FileHandle file) {
  struct stat st;
  if (::fstat(file, &st) != 0) return -1;
  return st.st_size;
}

bool TruncateFile(FileHandle file, std::int64_t length) {
  int result;
  do {
    result = ::ftruncate(file, static_cast<off_t>(length));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool FlushFile(FileHandle file) {
  return ::fsync(file) == 0;
}

void CloseFile(FileHandle& file) {
  if (file == kNoFile) return;
  ::close(file);  // the descriptor is gone even when close reports an error
  file = kNoFile;
}

bool RemoveFile(const char* path) {
  return ::unlink(NativePath(path).c_str()) == 0;
}

bool RenameFile(const char* from, const char* to) {
  return ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

// Where renameat2 cannot refuse an existing target (NFS, some FUSE file
// systems and older kernels answer EINVAL, ENOSYS or EOPNOTSUPP), a hard
// link does the same in one step: it refuses an existing name, and the old
// name goes once the new one stands. Should that unlink fail, the file has
// both names and the move has still happened.
bool RenameFileNoReplace(const char* from, const char* to) {
  const std::string source = NativePath(from);
  const std::string target = NativePath(to);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  if (::link(source.c_str(), target.c_str()) != 0) return false;
  ::unlink(source.c_str());
  return true;
}

bool FileExists(const char* path) {
  struct stat st;
  return ::stat(NativePath(path).c_str(), &st) == 0;
}

bool MakeDirectory(const char* path) {
  const std::string native = NativePath(path);
  if (::mkdir(native.c_str(), kNewDirectoryMode) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LockFile(FileHandle file, LockKind kind, bool wait) {
  const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  int result;
  do {
    result = ::flock(file, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool UnlockFile(FileHandle file) {
  return ::flock(file, LOCK_UN) == 0;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("\\/:") == std::string_view::npos;
}

bool ModuleFileName(const void* address, char* out, std::size_t size) {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return false;
  char* resolved = ::realpath(ObjectPath(info, map), nullptr);
  if (resolved == nullptr) return false;
  const bool fitted = CopyText(out, size, resolved);
  std::free(resolved);
  return fitted;
}

std::string LocateFile(std::string_view name, const char* dirVariable) {
  if (HasDirectoryPart(name)) return NativePath(name);
  const char* directory = dirVariable != nullptr ? std::getenv(dirVariable) : nullptr;
  if (directory != nullptr && directory[0] != '\0') return JoinPath(directory, name);
  const std::string working = WorkingDirectory();
  return working.empty() ? std::string(name) : JoinPath(working, name);
}

std::string ResolveModuleFile(std::string_view name) {
  return LocateFile(name, "ZEB_MODULE_DIR");
}

}  // namespace zeb
