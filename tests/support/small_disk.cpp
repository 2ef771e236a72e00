// File systems that fail their writers; see small_disk.h.
#include "tests/support/small_disk.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zeb::testing {
namespace {

namespace fs = std::filesystem;

// The test process's own mount namespace, taken once; false when this
// machine does not let it (not root, or threads already running).
bool PrivateMounts() {
  static const bool entered = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // A new namespace may still share mount events with the one it was copied from; making the
    // whole tree private keeps later mounts from spreading back.
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return entered;
}

bool MountTmpfs(const std::string& dir, std::size_t bytes) {
  if (!PrivateMounts()) return false;
  // For 8192 bytes this is "size=8192,mode=0755"; the kernel rounds the size up to whole pages.
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  return ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

bool BindReadOnly(const std::string& dir) {
  if (!PrivateMounts()) return false;
  if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  // A bind mount does not take the read-only flag when it is made, so a second call remounts it
  // read-only. If that fails, the writable bind is taken off again.
  if (::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0) {
    return true;
  }
  ::umount2(dir.c_str(), MNT_DETACH);
  return false;
}

}  // namespace

FullDisk::FullDisk(const std::string& dir, std::size_t bytes) : dir_(dir) {
  if (MountTmpfs(dir, bytes)) {
    how_ = "tmpfs";
    return;
  }
  if (::getrlimit(RLIMIT_FSIZE, &oldLimit_) != 0) return;
  rlimit limit = oldLimit_;
  // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft one
  // again without privileges.
  limit.rlim_cur = bytes;
  // Ignored before the limit takes effect, so that no write can meet the signal's default action,
  // which ends the process.
  oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
  if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
    how_ = "RLIMIT_FSIZE";
  } else {
    ::signal(SIGXFSZ, oldHandler_);
  }
}

FullDisk::~FullDisk() {
  // how_ tells which of the two set-ups to undo; when neither worked there is nothing to do.
  if (how_ == "tmpfs") {
    ::umount2(dir_.c_str(), MNT_DETACH);
  } else if (how_ == "RLIMIT_FSIZE") {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
    ::signal(SIGXFSZ, oldHandler_);
  }
}

ReadOnlyTree::ReadOnlyTree(const std::string& dir) : dir_(dir) {
  if (BindReadOnly(dir)) {
    how_ = "read-only bind mount";
    return;
  }
  if (::geteuid() == 0) {
    why_ = "running as root, whom permissions do not stop, and no mount namespace to be had (" +
           std::string(std::strerror(errno)) + ")";
    return;
  }
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::end(it);
       it.increment(error)) {
    const fs::path path = it->path();
    struct stat st;
    // Symbolic links are left out because chmod follows them and would change the target, perhaps
    // outside the tree.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
      modes_.push_back({path.string(), st.st_mode & 07777});
    }
  }
  struct stat st;
  // The walk does not yield the directory itself, so it is added separately.
  if (::stat(dir.c_str(), &st) == 0) modes_.insert(modes_.begin(), {dir, st.st_mode & 07777});
  // Modes change only after all are recorded. The mask drops the write bits and keeps read and
  // search: 0755 becomes 0555, 0640 becomes 0440.
  for (const Mode& m : modes_) ::chmod(m.path.c_str(), m.mode & 0555);
  how_ = "permissions";
}

ReadOnlyTree::~ReadOnlyTree() {
  if (how_ == "read-only bind mount") {
    ::umount2(dir_.c_str(), MNT_DETACH);
    return;
  }
  for (const Mode& m : modes_) ::chmod(m.path.c_str(), m.mode);
}

}  // namespace zeb::testing
