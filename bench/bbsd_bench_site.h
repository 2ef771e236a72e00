// A bbsd site for whole-system benchmarks: `bbsd init` in a temporary
// directory, callers written straight into its user database (passwords
// hashed with libsodium's lowest argon2id limits, so that a thousand logins
// measure bbsd and not the hash), mail delivered with the real zebdeliver,
// and `bbsd serve` as a separate process on a free loopback port.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/link/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::bench {

class BenchSite {
 public:
  BenchSite();
  ~BenchSite();

  const std::string& dir() const { return dir_; }
  // Callers "caller1" … "callerN", password "pw"; their user ids.
  std::vector<std::int32_t> AddCallers(int count);
  // One message for the user id, through zebdeliver; false when it failed.
  bool Deliver(std::int32_t userId, std::string_view message) const;
  bool Serve();
  std::uint16_t port() const { return port_; }
  pid_t pid() const { return server_.pid(); }
  int Stop();
  // The server process's resident memory in KiB (VmRSS).
  long ResidentKiB() const;
  // What a terminal with the site's current terminal module reports.
  link::ModuleReport CurrentModule() const;

 private:
  testing::TempDir root_;
  std::string dir_;
  testing::BackgroundProcess server_;
  std::uint16_t port_ = 0;
};

}  // namespace zeb::bench
