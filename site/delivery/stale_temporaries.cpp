// Sweeping stale temporaries; see stale_temporaries.h.
#include "site/delivery/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <optional>
#include <string_view>

namespace zeb::site {
namespace {

// The owner's pid in ".zebdeliver.<pid>.<rest>"; nothing for other names.
std::optional<pid_t> OwnerOf(std::string_view name) {
  constexpr std::string_view prefix = kTemporaryPrefix;
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + dot, pid);
  if (error != std::errc() || end != name.data() + dot || pid <= 0) return std::nullopt;
  return pid;
}

bool OwnerIsGone(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool IsStale(const struct stat& st, pid_t owner) {
  const std::time_t now = std::time(nullptr);
  const auto age = std::chrono::seconds(now - st.st_mtime);
  return OwnerIsGone(owner) || age > kStaleAfter;
}

}  // namespace

int SweepStaleTemporaries(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<pid_t> owner = OwnerOf(entry->d_name);
    if (!owner) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || !IsStale(st, *owner)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace zeb::site
