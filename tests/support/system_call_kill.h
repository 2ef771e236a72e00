// Killing a forked copy of the test process in the middle of its work: the
// child does `setup`, stops, and does `operation`; the parent resumes it
// system call by system call (ptrace) and kills it with SIGKILL as it
// enters the point-th one that can touch a file (the allocator's memory
// calls do not count). Running it with point 1, 2, 3, ... until the
// operation finishes first kills the work at every system call it makes.
#pragma once

#include <functional>

namespace zeb::testing {

enum class KillEnding {
  Killed,       // killed as it entered the point-th system call
  Finished,     // the operation ended before that point
  Untraceable,  // this machine does not let a test trace its child
  Failed,       // the child failed by itself (a signal, an exit code not 0)
};

KillEnding KillAtSystemCall(int point, const std::function<void()>& setup,
                            const std::function<void()>& operation);

}  // namespace zeb::testing
