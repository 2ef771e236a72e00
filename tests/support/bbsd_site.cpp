// A real bbsd site for tests; see bbsd_site.h.
#include "tests/support/bbsd_site.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/profile/profile.h"

namespace zeb::testing {

// Runs the real programs against a temporary site directory and reads the results from exit codes,
// output and the site's log. The constructor initialises the site, one-shot runs then change it,
// and Serve starts the long-lived process, whose port is learned from the log because it is only
// chosen at start. A failed init or user add is recorded as a test failure without stopping the
// code that asked for it.
BbsdSite::BbsdSite(const std::vector<std::string>& initOptions) : dir_(root_ / "site") {
  std::vector<std::string> arguments = {"init", dir_, "--modules", ZEB_TEST_MODULE_DIR};
  arguments.insert(arguments.end(), initOptions.begin(), initOptions.end());
  const CommandResult init = Bbsd(arguments);
  EXPECT_EQ(init.exitCode, 0) << init.err;
  SetHostSetting("LoginDelay", "50");
}

BbsdSite::~BbsdSite() {
  if (server_.running()) StopServing(SIGKILL);
}

CommandResult BbsdSite::Bbsd(const std::vector<std::string>& arguments,
                             const std::string& input) const {
  return RunCommand(ZEB_TEST_BBSD_PROGRAM, arguments, input);
}

std::int32_t BbsdSite::AddUser(const std::string& handle, const std::string& password,
                               const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"user", "add", dir_, handle, "--password-stdin"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  // The password goes in as one line on standard input. The id is the first run of digits in the
  // output, or 0 when there is none.
  const CommandResult added = Bbsd(arguments, password + "\n");
  EXPECT_EQ(added.exitCode, 0) << added.err;
  std::smatch id;
  const std::regex number("([0-9]+)");
  return std::regex_search(added.out, id, number) ? std::atoi(id[1].str().c_str()) : 0;
}

int BbsdSite::Deliver(const std::string& recipient, std::string_view message) const {
  // The recipient does not say which site is meant; the environment variable gives zebdeliver this
  // one's directory.
  return RunCommand(ZEB_TEST_DELIVER_PROGRAM, {recipient}, std::string(message),
                    {{"ZEB_PROFILE_DIR", dir_}})
      .exitCode;
}

void BbsdSite::SetHostSetting(const std::string& key, const std::string& value) {
  ProfileWriteText("Bbsd", key.c_str(), value.c_str(), Path("zeb.ini").c_str());
}

bool BbsdSite::Serve() {
  // Notes how long the log already is, so a listening line from an earlier run is not taken for
  // this one's: with 300 bytes logged, the search begins at byte 300.
  const std::size_t logged = Log().size();
  // Port 0 lets the system pick a free port, so sites running side by side do not collide.
  if (!server_.Start(ZEB_TEST_BBSD_PROGRAM, {"serve", dir_, "--listen", "127.0.0.1:0"},
                     scratch_ / "serve.out", scratch_ / "serve.err")) {
    return false;
  }
  const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  std::smatch match;
  const bool up = WaitFor(
      [&] {
        const std::string log = Log().substr(std::min(logged, Log().size()));
        // A process that has exited will not log the line any more, so its end also ends the wait.
        if (!std::regex_search(log, match, listening)) return !server_.running();
        port_ = static_cast<std::uint16_t>(std::atoi(match[1].str().c_str()));
        return true;
      },
      std::chrono::seconds(20));
  return up && port_ != 0;
}

int BbsdSite::StopServing(int signal) {
  server_.Signal(signal);
  return server_.Wait(std::chrono::seconds(20));
}

}  // namespace zeb::testing
