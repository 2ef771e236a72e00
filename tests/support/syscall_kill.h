// Killing a process at a chosen point of its work, for crash tests: a
// forked child is traced (ptrace) from the moment it stops itself, and
// killed with SIGKILL as it enters its `point`-th system call from there
// (of those `counted` picks, when given). A file operation is either done
// before such a kill or not at all, so running the same work with point
// 1, 2, 3, ... until it finishes tries a crash between every two of its
// file operations, the same way on every run.
//
// The child may exec a program after stopping: its system calls are then
// the program's. It must stop itself (raise(SIGSTOP)) once it is ready to
// be traced, and nothing it does before that counts.
#pragma once

#include <functional>

namespace zeb::testing {

struct TracedEnd {
  enum class How {
    Killed,       // killed at the point
    Finished,     // ended by itself before it reached the point
    Untraceable,  // this machine does not let a test trace (or say which call)
    Failed,       // died of something else, or could not be followed
  };
  How how = How::Failed;
  int exitCode = -1;  // Finished: its exit status
};

// Which system calls count, by number (SYS_write, ...); all when empty.
using SystemCallFilter = std::function<bool(long number)>;

// Forks; the child runs `work`, which must raise(SIGSTOP) once ready and
// then do what is to be killed, and ends with _exit or exec's program.
TracedEnd KillAtSystemCall(int point, const std::function<void()>& work,
                           const SystemCallFilter& counted = {});

// A filter that counts the calls that change files: opening, writing,
// flushing, linking, renaming, removing, truncating, locking.
bool ChangesFiles(long number);

// A forked copy of the test: the child does `setup`, stops, does
// `operation` and ends with _exit(0); it is killed at the `point`-th call
// of the operation that changes files. Failed also when the child ended
// with a status other than 0.
TracedEnd::How KillOperationAt(int point, const std::function<void()>& setup,
                               const std::function<void()>& operation);

}  // namespace zeb::testing
