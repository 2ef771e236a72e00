// The mail list's refresh; see folder_refresh.h.
#include "terminal/session/folder_refresh.h"

#include <time.h>

#include "terminal/session/requests.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {

std::int64_t MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void NoteListBroughtForward() {
  Session().listBroughtForward = 1;
}

void NoteFolderAsked(std::int64_t now) {
  Session().folderAskedAt = now;
}

void RefreshFolderWhenDue(std::int64_t now) {
  TerminalSession& s = Session();
  if (s.state != TerminalState::Idle || s.windows[kMailListWindow].open == 0 ||
      IsQueued(RequestKind::Exit)) {
    s.listBroughtForward = 0;
    return;
  }
  if (IsQueued(RequestKind::FolderRequest)) {
    s.listBroughtForward = 0;  // the request under way brings what there is
    return;
  }
  if (s.listBroughtForward == 0 && now - s.folderAskedAt < kFolderRefreshEvery) return;
  s.listBroughtForward = 0;
  // A queue full of the caller's own requests is left to them, without a word.
  if (s.requestCount + 1 < kMaxRequests) QueueRequest(RequestKind::FolderRequest);
}

}  // namespace zeb::terminal
