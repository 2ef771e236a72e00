// When an open mail list asks the server for new mail, on a clock the test
// sets: every three minutes from the last folder request, at once when the
// list came to the front, never while a folder request is queued or under
// way, never without the list, before the opening exchange ends or once the
// caller leaves.
#include "terminal/session/folder_refresh.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "terminal/session/requests.h"
#include "terminal/session/terminal_session.h"

namespace zeb::terminal {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kStart = 1000 * kSecond;

class FolderRefreshTest : public ::testing::Test {
 protected:
  FolderRefreshTest() {
    Session() = TerminalSession{};
    Session().state = TerminalState::Idle;
    Session().windows[kMailListWindow].open = 1;
    NoteFolderAsked(kStart);
  }
  std::size_t FolderRequests() {
    const TerminalSession& s = Session();
    return static_cast<std::size_t>(
        std::count_if(s.requests, s.requests + s.requestCount,
                      [](const Request& r) { return r.kind == RequestKind::FolderRequest; }));
  }
  // The queued folder request answered, as its FolderEnd does.
  void Answer() {
    Session().requests[0].sent = 1;
    TakeAnswer(RequestKind::FolderRequest, {});
  }
};

TEST_F(FolderRefreshTest, AnOpenListAsksEveryThreeMinutesFromTheLastRequest) {
  RefreshFolderWhenDue(kStart + 179 * kSecond);
  EXPECT_EQ(FolderRequests(), 0u);
  RefreshFolderWhenDue(kStart + 180 * kSecond);
  EXPECT_EQ(FolderRequests(), 1u);
  RefreshFolderWhenDue(kStart + 400 * kSecond);
  EXPECT_EQ(FolderRequests(), 1u) << "never a second while one waits";

  Answer();
  NoteFolderAsked(kStart + 401 * kSecond);  // as its sending did
  RefreshFolderWhenDue(kStart + 500 * kSecond);
  EXPECT_EQ(FolderRequests(), 0u) << "three minutes from the last request";
  RefreshFolderWhenDue(kStart + 581 * kSecond);
  EXPECT_EQ(FolderRequests(), 1u);
}

TEST_F(FolderRefreshTest, AListBroughtToTheFrontAsksAtOnceUnlessARequestIsQueued) {
  NoteListBroughtForward();
  RefreshFolderWhenDue(kStart + kSecond);
  EXPECT_EQ(FolderRequests(), 1u);
  NoteListBroughtForward();
  RefreshFolderWhenDue(kStart + 2 * kSecond);
  EXPECT_EQ(FolderRequests(), 1u) << "the request queued brings what there is";
  Answer();
  RefreshFolderWhenDue(kStart + 3 * kSecond);
  EXPECT_EQ(FolderRequests(), 0u) << "that wish was met";
}

TEST_F(FolderRefreshTest, NoRequestWithoutTheListBeforeTheOpeningEndsOrWhenLeaving) {
  struct Case {
    const char* what;
    void (*set)();
  };
  const Case cases[] = {
      {"the list closed", [] { Session().windows[kMailListWindow].open = 0; }},
      {"still opening", [] { Session().state = TerminalState::Opening; }},
      {"leaving", [] { QueueRequest(RequestKind::Exit); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session().requestCount = 0;
    Session().state = TerminalState::Idle;
    Session().windows[kMailListWindow].open = 1;
    c.set();
    NoteListBroughtForward();
    RefreshFolderWhenDue(kStart + 600 * kSecond);
    EXPECT_EQ(FolderRequests(), 0u);
    EXPECT_EQ(Session().listBroughtForward, 0) << "the wish is not kept for later";
  }
}

}  // namespace
}  // namespace zeb::terminal
