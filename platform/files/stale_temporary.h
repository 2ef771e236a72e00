// Temporaries that a killed writer left behind. A writer names its
// temporary files with its process id; such a file is stale once that
// process is gone, or once the machine has been started anew since the file
// was last written (a process id counts again after a restart), and any
// temporary is stale once it is older than a day, whoever wrote it: no
// writer of this system keeps one that long.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zeb {

inline constexpr std::chrono::hours kStaleTemporaryAge{24};

// ownerPid: the writer's process id as the name carries it, 0 when the name
// carries none. False for a file that is not there, and for one of this
// process unless it is older than the machine's start.
bool IsStaleTemporary(const char* path, std::int64_t ownerPid);

// The decimal number at the start of `text`, followed by `end`, as "%d"
// writes the process ids and job numbers in temporary names (no sign, no
// leading zero, below 2^31); nothing when `text` does not start so.
std::optional<std::int64_t> LeadingNumber(std::string_view text, std::string_view end);

}  // namespace zeb
