// The served-names list on real files: lists that earlier versions wrote
// read as they were meant, what one holder appends or rewrites is what the
// next holder sees however long ago it loaded the list, a line torn by a
// killed writer is cut off rather than joined to the next name, and a
// holder keeps every other holder out until it lets go.
#include "server/gateway/served_names.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace zeb::server {
namespace {

using zeb::testing::ReadText;
using zeb::testing::TempDir;
using zeb::testing::WriteText;

class ServedNamesTest : public ::testing::Test {
 protected:
  std::string ListPath() const { return dir_ / "zeb00042.own"; }

  // Whether the name is served, as a holder that loads the list afresh sees it.
  bool ServedAfresh(const std::string& name) {
    ServedNames names(ListPath());
    ServedNamesHold hold(names);
    EXPECT_TRUE(hold);
    return names.IsServed(name);
  }

  TempDir dir_;
};

TEST_F(ServedNamesTest, ListsWrittenBeforeReadAsTheyWereMeant) {
  struct Case {
    const char* list;
    std::vector<std::string> served;
    std::vector<std::string> notServed;
  };
  const Case cases[] = {
      {"", {}, {"A.001"}},
      {"A.001\nB.001\n", {"A.001", "B.001"}, {"C.001"}},
      {"A.001\nB.001\n-A.001\n", {"B.001"}, {"A.001"}},
      {"A.001\n-A.001\nA.001\n", {"A.001"}, {}},  // served again after a drop
      {"A.001\n\n\nB.001\n", {"A.001", "B.001"}, {""}},
      {"A.001\nB.0", {"A.001"}, {"B.0", "B.001"}},  // a torn last line counts for nothing
      {"A.001\n-A.0", {"A.001"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.list)));
    WriteText(ListPath(), c.list);
    for (const std::string& name : c.served) EXPECT_TRUE(ServedAfresh(name)) << name;
    for (const std::string& name : c.notServed) EXPECT_FALSE(ServedAfresh(name)) << name;
  }
}

TEST_F(ServedNamesTest, NoListServesNothingAndTheFirstAddCreatesIt) {
  ServedNames names(ListPath());
  {
    ServedNamesHold hold(names);
    ASSERT_TRUE(hold);
    EXPECT_FALSE(names.IsServed("A.001"));
    ASSERT_TRUE(names.Add({"A.001", "B.001"}));
    EXPECT_TRUE(names.IsServed("A.001"));
  }
  EXPECT_EQ(ReadText(ListPath()), "A.001\nB.001\n");
}

TEST_F(ServedNamesTest, EachHolderSeesWhatAnotherAppendedSinceItsLastHold) {
  ServedNames first(ListPath());
  ServedNames second(ListPath());
  {
    ServedNamesHold hold(first);
    ASSERT_TRUE(first.Add({"A.001", "B.001", "C.001"}));
  }
  {
    ServedNamesHold hold(second);
    EXPECT_TRUE(second.IsServed("A.001"));
    second.Drop("A.001");
    ASSERT_TRUE(second.Add({"D.001"}));
  }
  {
    ServedNamesHold hold(first);
    EXPECT_FALSE(first.IsServed("A.001")) << "dropped by the other holder";
    EXPECT_TRUE(first.IsServed("D.001")) << "added by the other holder";
    first.Drop("B.001");
  }
  {
    ServedNamesHold hold(second);
    EXPECT_FALSE(second.IsServed("B.001"));
    EXPECT_TRUE(second.IsServed("C.001"));
  }
  EXPECT_EQ(ReadText(ListPath()), "A.001\nB.001\nC.001\n-A.001\nD.001\n-B.001\n");
}

TEST_F(ServedNamesTest, AListRewrittenByAnotherHolderIsLoadedAnew) {
  ServedNames first(ListPath());
  ServedNames second(ListPath());
  {
    ServedNamesHold hold(first);
    ASSERT_TRUE(first.Add({"A.001", "B.001", "C.001"}));
  }
  {
    ServedNamesHold hold(second);
    second.Drop("A.001");
    second.Drop("B.001");
    ASSERT_TRUE(second.Add({}));  // the drops outnumber the live names: rewritten
  }
  EXPECT_EQ(ReadText(ListPath()), "C.001\n");
  {
    ServedNamesHold hold(second);
    ASSERT_TRUE(second.Add({"E.001"}));  // into the rewritten list, not the old one
  }
  // A longer list than the one this holder read before, but another file.
  WriteText(ListPath(), ReadText(ListPath()) + "F.001\nG.001\nH.001\n");
  ServedNamesHold hold(first);
  for (const char* name : {"C.001", "E.001", "F.001", "H.001"}) {
    EXPECT_TRUE(first.IsServed(name)) << name;
  }
  for (const char* name : {"A.001", "B.001"}) EXPECT_FALSE(first.IsServed(name)) << name;
}

// A writer killed in the middle of a line, while it held the list.
TEST_F(ServedNamesTest, AKilledHoldersTornLineIsCutBeforeTheNextNameIsWritten) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ServedNames names(ListPath());
    if (names.Hold() && names.Add({"A.001"})) {
      FileHandle list = OpenFile(ListPath().c_str(), FileAccess::ReadWrite);
      SeekFile(list, 0, SeekFrom::End);
      WriteFile(list, "B.0", 3);
      ::kill(::getpid(), SIGKILL);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "killed while it held the list";
  ASSERT_EQ(ReadText(ListPath()), "A.001\nB.0");

  ServedNames names(ListPath());
  {
    ServedNamesHold hold(names);
    ASSERT_TRUE(hold) << "the lock went with the killed holder";
    EXPECT_TRUE(names.IsServed("A.001"));
    EXPECT_FALSE(names.IsServed("B.001"));
    ASSERT_TRUE(names.Add({"C.001"}));
  }
  EXPECT_EQ(ReadText(ListPath()), "A.001\nC.001\n");
  EXPECT_TRUE(ServedAfresh("C.001"));
}

TEST_F(ServedNamesTest, AHolderKeepsAnotherOutUntilItLetsGo) {
  ServedNames first(ListPath());
  ServedNames second(ListPath());
  ServedNamesHold hold(first);
  ASSERT_TRUE(hold);
  ASSERT_TRUE(first.Add({"A.001"}));
  std::atomic<bool> held{false};
  bool servedToSecond = true;
  std::thread other([&] {
    ServedNamesHold secondHold(second);
    held = true;
    servedToSecond = second.IsServed("A.001");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(held) << "the second holder waits";
  first.Drop("A.001");
  first.Release();
  other.join();
  EXPECT_TRUE(held);
  EXPECT_FALSE(servedToSecond) << "and then finds the name dropped";
}

}  // namespace
}  // namespace zeb::server
