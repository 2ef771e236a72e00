// Killing a traced child at one of its system calls; see system_call_kill.h.
//
// Only calls that can touch a file count: the memory calls of the allocator
// (mmap, brk, ...) come and go with the heap the child inherited, and would
// shift the points from one run to the next.
#include "tests/support/system_call_kill.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdint>

namespace zeb::testing {
namespace {

constexpr int kUntraceable = 99;

bool IsMemoryCall(std::uint64_t nr) {
  switch (nr) {
    case SYS_mmap:
    case SYS_munmap:
    case SYS_mremap:
    case SYS_brk:
    case SYS_madvise:
    case SYS_mprotect:
      return true;
    default:
      return false;
  }
}

// True at the entry of a call that counts; the entry of every call where
// the kernel cannot say which call it is.
bool IsCountedEntry(pid_t child, bool* inCall) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) > 0) {
    return info.op == PTRACE_SYSCALL_INFO_ENTRY && !IsMemoryCall(info.entry.nr);
  }
  *inCall = !*inCall;
  return *inCall;
}

KillEnding Trace(pid_t child, int point) {
  int status = 0;
  waitpid(child, &status, 0);  // stopped after its setup
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status) == kUntraceable ? KillEnding::Untraceable : KillEnding::Failed;
  }
  if (WIFSIGNALED(status)) return KillEnding::Failed;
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
    if (IsCountedEntry(child, &inCall) && ++entered == point) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return KillEnding::Killed;
    }
  }
}

}  // namespace

KillEnding KillAtSystemCall(int point, const std::function<void()>& setup,
                            const std::function<void()>& operation) {
  const pid_t child = fork();
  if (child < 0) return KillEnding::Failed;
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kUntraceable);
    setup();
    raise(SIGSTOP);
    operation();
    _exit(0);
  }
  return Trace(child, point);
}

}  // namespace zeb::testing
