// The host log; see host_log.h.
#include "hosts/server/bbsd/host_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zeb::bbsd {
namespace {

// The time is UTC, so the "Z" in the format holds whatever the host's time zone is.
std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// write() may take fewer bytes than asked, so the loop goes on from `done`. An interrupted call is
// repeated; another error or a zero return drops the rest without a word, so a full disk does not
// stop the caller.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Without the cast a signed char of 0x80 or more would be negative, hence below 0x20, and
    // UTF-8 letters would turn into '?'.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

HostLog::~HostLog() {
  if (fd_ >= 0) close(fd_);
}

bool HostLog::Open(const std::string& path, std::string* error) {
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
  if (fd_ < 0 && error != nullptr) *error = path + ": " + std::strerror(errno);
  return fd_ >= 0;
}

void HostLog::Line(std::string_view text) {
  // The line feed is added after Printable, so it is the only one in the line.
  const std::string line = Timestamp() + " " + Printable(text) + "\n";
  if (fd_ >= 0) WriteAll(fd_, line);
  if (mirror_) WriteAll(STDERR_FILENO, line);
}

}  // namespace zeb::bbsd
