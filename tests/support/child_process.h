// Running the project's programs from tests as separate processes: to the
// end with a given standard input (a sysop command, a delivery), or in the
// background (a server) with its output kept in files the test reads while
// it runs. posix_spawn, no shell: arguments go through as they are.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zeb::testing {

struct CommandResult {
  int exitCode = -1;  // -1: killed by a signal or not started
  std::string out;
  std::string err;
};

// Runs program with the arguments and `input` on its standard input;
// `environment` entries are set (or, with an empty value, unset) for it.
CommandResult RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = {},
                         const std::map<std::string, std::string>& environment = {});

class BackgroundProcess {
 public:
  BackgroundProcess() = default;
  ~BackgroundProcess();  // kills (SIGKILL) and reaps a process still running
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Output goes to outPath and errPath; false when it cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::string& outPath, const std::string& errPath,
             const std::map<std::string, std::string>& environment = {});
  pid_t pid() const { return pid_; }
  bool running();
  void Signal(int signal);
  // The exit code once it ended (-1 for a signal), or -2 after the timeout.
  int Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Polls `condition` every 10 ms until it holds or the timeout passes.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout);

}  // namespace zeb::testing

#include <thread>

template <typename Condition>
bool zeb::testing::WaitFor(Condition condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
