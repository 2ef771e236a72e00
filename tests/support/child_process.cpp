// Running programs from tests; see child_process.h.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tests/support/test_support.h"

// Starts programs with posix_spawn and collects how they ended. Spawn builds the argument and
// environment arrays and points the three standard streams at files; RunCommand waits for the end,
// while BackgroundProcess keeps the pid so that the process can be watched and signalled. With
// files instead of pipes a child can write without a reader, so waiting first and reading
// afterwards does not deadlock.
extern char** environ;

namespace zeb::testing {
namespace {

std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // Leaves out inherited entries that are to change, and the loop below adds back those with a
    // value: A with "1" is replaced, A with an empty value is gone.
    if (!changes.contains(name)) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) env.push_back(name + "=" + value);
  }
  return env;
}

// The pointers refer into texts, which must outlive the result and stay unchanged meanwhile. The
// closing null marks the end of the array for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& environment, const std::string& inPath,
            const std::string& outPath, const std::string& errPath) {
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = EnvironmentWith(environment);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // The result is an error number, 0 for success, and the program is taken as a path without a
  // search through PATH.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

CommandResult RunCommand(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input,
                         const std::map<std::string, std::string>& environment) {
  TempDir scratch;
  WriteText(scratch / "in", input);
  CommandResult result;
  const pid_t pid = Spawn(program, arguments, environment, scratch / "in", scratch / "out",
                          scratch / "err");
  if (pid < 0) return result;
  int status = 0;
  // A signal handled by the test process can interrupt the wait, which is then repeated; another
  // error leaves exitCode at -1. There is no time limit here.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.exitCode = ExitCodeOf(status);
  result.out = ReadText(scratch / "out");
  result.err = ReadText(scratch / "err");
  return result;
}

BackgroundProcess::~BackgroundProcess() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
}

bool BackgroundProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& outPath, const std::string& errPath,
                              const std::map<std::string, std::string>& environment) {
  // The old pid is overwritten, so a process started earlier on this object must have been reaped
  // first.
  pid_ = Spawn(program, arguments, environment, "/dev/null", outPath, errPath);
  reaped_ = false;
  return pid_ > 0;
}

bool BackgroundProcess::running() {
  if (pid_ <= 0 || reaped_) return false;
  // With WNOHANG the result is 0 while the child runs and its pid once it has ended. That reaps
  // the child and fills status_, which can happen only once; reaped_ then keeps later calls away
  // from a pid the system may reuse.
  if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

void BackgroundProcess::Signal(int signal) {
  if (pid_ > 0 && !reaped_) kill(pid_, signal);
}

int BackgroundProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  // running() does the reaping and stores status_, so the exit code is at hand when the loop ends,
  // even if an earlier call already saw the end.
  if (!WaitFor([this] { return !running(); }, timeout)) return -2;
  return ExitCodeOf(status_);
}

}  // namespace zeb::testing
