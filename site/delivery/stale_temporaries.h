// Sweeping the temporaries that deliveries which died left in the shared
// mail directory. A delivery writes its message to
// ".zebdeliver.<pid>.<random>" (message_store.h) and takes the name away
// again whatever happens, unless it is killed; a killed one leaves it for
// good, and in a mail directory shared by every caller such files pile up.
//
// At the start of each delivery, every file of the mail directory named
// ".zebdeliver.<pid>.<anything>" is removed when
//
//   - no process has that pid any more (the owner has died), or it was
//     written before the machine last started, or
//   - it was last written a day ago or more (a process with that pid may
//     be a later one that took the number over, or the owner ran on
//     another machine that shares the directory);
//
// the rule every temporary of the system follows (stale_temporary.h).
//
// Anything else is left alone: other names, directories and links, and the
// temporary of a live delivery. A file that cannot be removed is passed
// over; the next delivery tries again. Nothing here fails the delivery.
#pragma once

#include <string>

namespace zeb::site {

inline constexpr char kTemporaryPrefix[] = ".zebdeliver.";

// directory is native. Returns how many temporaries were removed.
int SweepStaleTemporaries(const std::string& directory);

}  // namespace zeb::site
