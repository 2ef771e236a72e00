// Sweeping stale temporaries; see stale_temporaries.h.
#include "site/delivery/stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "platform/files/stale_temporary.h"

namespace zeb::site {
namespace {

// The owner's pid in ".zebdeliver.<pid>.<rest>"; nothing for other names.
std::optional<std::int64_t> OwnerOf(std::string_view name) {
  constexpr std::string_view prefix = kTemporaryPrefix;
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  // The pid must be followed by a dot and at least one more character. ".zebdeliver.812.x7" leaves
  // "812.x7" and gives 812, while ".zebdeliver.812." is not taken for a temporary.
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
  const std::optional<std::int64_t> pid = LeadingNumber(name, ".");
  if (!pid || *pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

int SweepStaleTemporaries(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::optional<std::int64_t> owner = OwnerOf(entry->d_name);
    if (!owner) continue;
    struct stat st;
    // Looks at the entry itself and not at what a link points to, so a link fails the regular-file
    // test below and stays.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    if (!IsStaleTemporary((directory + "/" + entry->d_name).c_str(), *owner)) continue;
    // Only removals that succeed are counted; a file that another delivery's sweep took first is
    // passed over.
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace zeb::site
