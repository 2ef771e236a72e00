// An open mail list keeps itself current: it asks the server for new mail
// (FolderRequest) when the caller brings it to the front and every
// kFolderRefreshEvery while it stays open, counted from the last folder
// request — never while one is queued or under way (requests.h), never
// before the opening exchange is over or once the caller is leaving. The
// new records arrive as any folder transfer's do, and the list shows them.
#pragma once

#include <cstdint>

namespace zeb::terminal {

inline constexpr std::int64_t kFolderRefreshEvery = 180'000'000'000;  // nanoseconds: 3 minutes

// Nanoseconds of a monotonic clock.
std::int64_t MonotonicNow();
// The mail list came to the front (it received the focus).
void NoteListBroughtForward();
// A folder request went to the server at `now`.
void NoteFolderAsked(std::int64_t now);
// Queues the folder request the open list is due at `now`, if any (each
// PLUGPROCESS step while idle).
void RefreshFolderWhenDue(std::int64_t now);

}  // namespace zeb::terminal
