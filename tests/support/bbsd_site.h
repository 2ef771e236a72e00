// A real bbsd site for tests that run the programs as a sysop does: `bbsd
// init` into a temporary directory (modules from the build), users added
// with `bbsd user add`, mail delivered with `zebdeliver`, and `bbsd serve`
// as a separate process on a free loopback port, stopped with a signal.
// Failed logins are answered after 50 ms here, so tests need not wait.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::testing {

class BbsdSite {
 public:
  explicit BbsdSite(const std::vector<std::string>& initOptions = {});
  ~BbsdSite();
  BbsdSite(const BbsdSite&) = delete;
  BbsdSite& operator=(const BbsdSite&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(std::string_view relative) const { return dir_ + "/" + std::string(relative); }

  // bbsd with these arguments (and `input` on stdin).
  CommandResult Bbsd(const std::vector<std::string>& arguments, const std::string& input = {}) const;
  // Adds a caller with the password (and further `bbsd user add` options);
  // its user id.
  std::int32_t AddUser(const std::string& handle, const std::string& password,
                       const std::vector<std::string>& options = {});
  // zebdeliver RECIPIENT with the message on stdin; its exit code.
  int Deliver(const std::string& recipient, std::string_view message) const;
  void SetHostSetting(const std::string& key, const std::string& value);

  // Starts bbsd serve and waits until it listens; false when it did not.
  bool Serve();
  std::uint16_t port() const { return port_; }
  BackgroundProcess& server() { return server_; }
  // Sends the signal and waits for bbsd to exit; its exit code.
  int StopServing(int signal = SIGTERM);
  std::string Log() const { return ReadText(Path("bbsd.log")); }
  std::string ServerErrors() const { return ReadText(scratch_ / "serve.err"); }

 private:
  TempDir root_;
  TempDir scratch_;
  std::string dir_;
  BackgroundProcess server_;
  std::uint16_t port_ = 0;
};

}  // namespace zeb::testing
