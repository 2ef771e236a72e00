// Files of a site; see site_files.h.
#include "hosts/server/bbsd/site_files.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zeb::bbsd {
namespace {

constexpr char kTemporaryAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A write may take fewer bytes than asked: of 10 bytes, a return of 4 leaves the last 6 for the
// next round. A call interrupted by a signal is tried again.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Closes fd and reports whether everything before succeeded, keeping the
// first failure's errno.
bool CloseKeepingErrno(int fd, bool ok) {
  // close can overwrite errno, which PathError reads later, so the earlier reason is put back
  // unless close itself is the first failure.
  const int reason = errno;
  if (close(fd) != 0 && ok) return false;
  errno = reason;
  return ok;
}

}  // namespace

std::string PathError(const std::string& path) {
  return path + ": " + std::strerror(errno);
}

bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode,
                  std::string* error) {
  // O_EXCL makes an existing path an error, so no file is overwritten and the unlink below removes
  // only a file made here.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = PathError(path);
    return false;
  }
  // The fsync comes before the rename in ReplaceFile, so that the final name does not point at
  // data not yet on disk.
  const bool written = WriteAll(fd, bytes) && fsync(fd) == 0;
  if (!CloseKeepingErrno(fd, written)) {
    *error = PathError(path);
    unlink(path.c_str());
    return false;
  }
  return true;
}

bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode,
                 std::string* error) {
  // Written beside the target because rename cannot cross file systems; a reader opening path gets
  // the old content or the new, not half of it.
  const std::string temporary = path + ".new-" + RandomText(kTemporaryAlphabet, 8);
  if (!WriteNewFile(temporary, bytes, mode, error)) return false;
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    *error = PathError(path);
    unlink(temporary.c_str());
    return false;
  }
  const std::size_t slash = path.rfind('/');
  // Syncs the directory so that the rename itself lasts through a crash. "site/zeb.ini" gives
  // "site"; for "/zeb.ini" slash is 0 and the added 1 keeps "/". A failure here comes after the
  // new file is in place.
  return slash == std::string::npos || SyncDirectory(path.substr(0, slash + (slash == 0)), error);
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path,
                                                       std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = PathError(path);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // The loop ends with got 0 at end of file or -1 on an error; only 0 counts as success, so a
  // partly read file is not returned.
  if (!CloseKeepingErrno(fd, got == 0)) {
    *error = PathError(path);
    return std::nullopt;
  }
  return bytes;
}

bool MakeNewDirectory(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), kDirectoryMode) == 0) return true;
  *error = PathError(path);
  return false;
}

bool SyncDirectory(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || !CloseKeepingErrno(fd, fsync(fd) == 0)) {
    *error = PathError(path);
    return false;
  }
  return true;
}

std::string RandomText(std::string_view alphabet, std::size_t length) {
  std::string text(length, '\0');
  for (char& c : text) {
    // randombytes_uniform gives each index the same chance, which a plain remainder of a random
    // number would not for 62 characters.
    c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
  }
  return text;
}

}  // namespace zeb::bbsd
