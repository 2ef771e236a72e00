// The host log, bbsd.log in the site: one line per event, each written with
// one append so that lines from a crash are whole, and mirrored on stderr
// when asked (a sysop running bbsd in a terminal, or systemd's journal).
//
//   2026-12-23T20:42:04Z [s12 ann] Entering ZEB Mail
//
// Texts come from callers and from the module: control characters become
// '?', so no text can forge a line of its own. Passwords are never handed
// to the log.
#pragma once

#include <string>
#include <string_view>

namespace zeb::bbsd {

class HostLog {
 public:
  HostLog() = default;
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  bool Open(const std::string& path, std::string* error);
  void MirrorToStderr(bool on) { mirror_ = on; }
  void Line(std::string_view text);

 private:
  int fd_ = -1;
  bool mirror_ = false;
};

// The text with every control character replaced by '?'.
std::string Printable(std::string_view text);

}  // namespace zeb::bbsd
