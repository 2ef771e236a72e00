// Killing a child at one system call; see kill_points.h.
#include "tests/support/kill_points.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeb::testing {
namespace {

// Forks a child and steps it with ptrace from one system call stop to the next, killing it on
// entry to the chosen one. The child stops itself after the set-up, so only later calls are
// counted. This exit code marks a child that could not be traced.
constexpr int kUntraceable = 99;

}  // namespace

KillEnding KillAtSystemCall(int point, const std::function<void()>& setup,
                            const std::function<void()>& operation) {
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kUntraceable);
    setup();
    raise(SIGSTOP);
    operation();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == kUntraceable ? KillEnding::Untraceable : KillEnding::Failed;
  }
  // TRACESYSGOOD adds 0x80 to the signal of a system call stop, which tells it from a real
  // SIGTRAP. EXITKILL ends the child if the test dies.
  ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int entered = 0;
  bool inCall = false;
  int pass = 0;  // a signal of the child's own, handed on
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, pass);
    pass = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status) == 0 ? KillEnding::Finished : KillEnding::Failed;
    }
    if (WIFSIGNALED(status)) return KillEnding::Failed;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      continue;
    }
    // Stops alternate between entry and exit, and only entries count: for point 2 they are entry
    // 1, exit 1, entry 2, then the kill.
    if (!inCall && ++entered == point) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return KillEnding::Killed;
    }
    inCall = !inCall;
  }
}

}  // namespace zeb::testing
