// Crash tests: a forked child does some set-up, then an operation, and the
// test, tracing it, kills it with SIGKILL as it enters the operation's
// point-th system call. Run for point 1, 2, ... until the operation ends
// first, this kills the work at every step it takes on the disk.
#pragma once

#include <functional>

namespace zeb::testing {

enum class KillEnding { Killed, Finished, Untraceable, Failed };

// The child never returns from `setup` and `operation` to the test: it
// ends with _exit once the operation is done.
KillEnding KillAtSystemCall(int point, const std::function<void()>& setup,
                            const std::function<void()>& operation);

}  // namespace zeb::testing
