// Killing a traced child at a system call; see syscall_kill.h.
#include "tests/support/syscall_kill.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

namespace zeb::testing {
namespace {

// Runs work in a forked child under ptrace and kills it on entry to a chosen system call. The
// child asks to be traced and stops itself; from then on the parent resumes it from one system
// call stop to the next, counts the entries the filter accepts, and either kills it at the wanted
// one or reports how it ended. KillOperationAt adds a setup phase that is not counted and a filter
// for file calls. The exit status below is how the child reports that tracing was refused, so work
// should not end with it.
constexpr int kUntraceable = 99;

constexpr long kNoCallInfo = -2;

// The number of the system call the stopped child is entering; -1 at its
// exit stop, kNoCallInfo when the kernel cannot say (before Linux 5.3).
long EnteredCall(pid_t child) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) {
    return kNoCallInfo;
  }
  return info.op == PTRACE_SYSCALL_INFO_ENTRY ? static_cast<long>(info.entry.nr) : -1;
}

// Takes only the status of a child that is gone, not of a stopped one. Death by a signal has no
// exit status and counts as Failed.
TracedEnd EndOf(int status) {
  if (WIFEXITED(status)) {
    return {WEXITSTATUS(status) == kUntraceable ? TracedEnd::How::Untraceable
                                                : TracedEnd::How::Finished,
            WEXITSTATUS(status)};
  }
  return {TracedEnd::How::Failed, -1};
}

}  // namespace

TracedEnd KillAtSystemCall(int point, const std::function<void()>& work,
                           const SystemCallFilter& counted) {
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kUntraceable);
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return EndOf(status);
  // TRACESYSGOOD marks system call stops apart from real SIGTRAPs, EXITKILL ends the child if the
  // test dies, and TRACEEXEC turns the trap after an exec into an event that is not passed on as a
  // signal.
  ptrace(PTRACE_SETOPTIONS, child, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  int entered = 0;
  int pass = 0;  // a signal of the child's own, handed on
  for (;;) {
    ptrace(PTRACE_SYSCALL, child, nullptr, pass);
    pass = 0;
    if (waitpid(child, &status, 0) != child) return {};
    if (!WIFSTOPPED(status)) return EndOf(status);
    if (WSTOPSIG(status) == SIGTRAP && (status >> 16) != 0) continue;  // exec and the like
    // A system call stop reads as 5 | 0x80 = 133. Any other signal is the child's own and is
    // delivered with the next resume.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      continue;
    }
    const long call = EnteredCall(child);
    if (call == kNoCallInfo) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return {TracedEnd::How::Untraceable, -1};
    }
    // Each call stops twice, on entry and on exit; only the entry counts.
    if (call < 0 || (counted && !counted(call))) continue;
    // The call has not run yet: with point 3, two counted calls are done and the third never
    // happens. A point below 1 is never reached.
    if (++entered == point) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return {TracedEnd::How::Killed, -1};
    }
  }
}

bool ChangesFiles(long number) {
  // The older calls do not exist on every architecture, hence the #ifdef. An open counts whatever
  // its flags, so opening a file for reading takes up a point too.
  for (const long call : {
#ifdef SYS_open
           static_cast<long>(SYS_open), static_cast<long>(SYS_link),
           static_cast<long>(SYS_unlink), static_cast<long>(SYS_rename),
           static_cast<long>(SYS_mkdir),
#endif
           static_cast<long>(SYS_openat), static_cast<long>(SYS_write),
           static_cast<long>(SYS_pwrite64), static_cast<long>(SYS_writev),
           static_cast<long>(SYS_fsync), static_cast<long>(SYS_fdatasync),
           static_cast<long>(SYS_linkat), static_cast<long>(SYS_unlinkat),
           static_cast<long>(SYS_renameat), static_cast<long>(SYS_renameat2),
           static_cast<long>(SYS_mkdirat), static_cast<long>(SYS_ftruncate),
           static_cast<long>(SYS_flock), static_cast<long>(SYS_close)}) {
    if (number == call) return true;
  }
  return false;
}

TracedEnd::How KillOperationAt(int point, const std::function<void()>& setup,
                               const std::function<void()>& operation) {
  const TracedEnd end = KillAtSystemCall(
      point,
      [&] {
        setup();
        // The parent starts counting at this stop, so the file calls of setup take up no points.
        raise(SIGSTOP);
        operation();
        _exit(0);
      },
      ChangesFiles);
  if (end.how == TracedEnd::How::Finished && end.exitCode != 0) return TracedEnd::How::Failed;
  return end.how;
}

}  // namespace zeb::testing
