// Stale temporaries; see stale_temporary.h.
#include "platform/files/stale_temporary.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <string>

#include "platform/files/files.h"

namespace zeb {
namespace {

// When this machine was started, in seconds since the epoch; 0 when unknown.
std::time_t BootTime() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return 0;
  return std::time(nullptr) - info.uptime;
}

bool ProcessIsGone(std::int64_t pid) {
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

bool IsStaleTemporary(const char* path, std::int64_t ownerPid) {
  struct stat st;
  if (::stat(NativePath(path).c_str(), &st) != 0) return false;
  // A second's margin: the boot time is worked out from the uptime.
  const bool beforeBoot = st.st_mtime + 1 < BootTime();
  if (ownerPid == ::getpid()) return beforeBoot;  // an earlier holder of this process id
  const std::time_t now = std::time(nullptr);
  if (now - st.st_mtime >= std::chrono::seconds(kStaleTemporaryAge).count()) return true;
  return ownerPid > 0 && (beforeBoot || ProcessIsGone(ownerPid));
}

std::optional<std::int64_t> LeadingNumber(std::string_view text, std::string_view end) {
  std::int64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) return std::nullopt;
  }
  if (i == 0 || (i > 1 && text[0] == '0') || !text.substr(i).starts_with(end)) return std::nullopt;
  return value;
}

}  // namespace zeb
