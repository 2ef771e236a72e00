// The terminal host killed in the middle of its work: a forked child runs
// the real terminal module through the terminal test host (the test playing
// the server), and the test, tracing it, kills it with SIGKILL as it enters
// its first system call of the operation, then its second, and so on to the
// operation's end: a folder transfer, a message transfer, a compaction.
// After each kill a new session on the same disk opens the folder, which
// must list every complete record and nothing else, hold whole records
// only, take the next transfer at its end, and have no torn message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/ui/command_ids.h"
#include "tests/support/kill_points.h"
#include "tests/terminal_player.h"

namespace zeb {
namespace {

using testing::Record;
using testing::TerminalPlayer;

using terminal::kClose;
using terminal::kDelete;
using terminal::kOpenFolder;
using terminal::kRead;
using terminal::kText;

using testing::KillEnding;

// The terminal host forked: the child starts a session on `dir`, does
// `setup` and then `operation`, killed as it enters the operation's
// `point`-th system call (tests/support/kill_points.h).
KillEnding KillAt(int point, const std::string& dir, void (*setup)(TerminalPlayer&),
                  void (*operation)(TerminalPlayer&)) {
  TerminalPlayer* player = nullptr;  // the child's, never ended: the host dies or just stops
  return testing::KillAtSystemCall(
      point,
      [&] {
        player = new TerminalPlayer(dir);
        setup(*player);
      },
      [&] { operation(*player); });
}

// One kind of work, killed anywhere: the store before it, the session up to
// it, the work, and the check of the store after it from a new session.
struct Scenario {
  void (*prepare)(const std::string& store);
  void (*setup)(TerminalPlayer&);
  void (*operation)(TerminalPlayer&);
  void (*check)(TerminalPlayer& after, const std::string& store);
};

std::string Store(const std::string& dir) {
  return dir + "/SITE.DIR";
}
std::string IndexOf(const std::string& store) {
  return store + "/zeb00042.fld";
}
std::string MessageOf(const std::string& store, const std::string& base) {
  return store + "/uucpmail/" + base + ".001";
}
std::string Text(const std::string& base) {
  return "From: ann@example.org\nSubject: " + base + "\n\n" + std::string(700, 'b') + base + "\n";
}

std::vector<std::string> Names(const std::string& store) {
  const testing::FolderRecords folder = testing::ReadFolder(IndexOf(store));
  EXPECT_TRUE(folder.whole) << "a torn record";
  return folder.names;
}

// The list shows one line per record of the index, in order.
void ExpectListed(TerminalPlayer& player, const std::string& store) {
  const auto list = player.ui().Control(player.FindWindow("MailList"), 0);
  ASSERT_TRUE(list);
  std::vector<std::string> lines;
  for (const ui::ListLine& line : list->lines) lines.push_back(line.text);
  EXPECT_EQ(lines, testing::ReadFolder(IndexOf(store)).entries);
}

void WriteFolder(const std::string& store, const std::string& records,
                 const std::vector<std::string>& messages) {
  std::filesystem::remove_all(store);
  testing::MakeDirs(store + "/uucpmail");
  testing::WriteText(IndexOf(store), records);
  for (const std::string& base : messages) testing::WriteText(MessageOf(store, base), Text(base));
}

void OpenFolder(TerminalPlayer& player, const std::string& records) {
  player.Open();
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow("Option"), kOpenFolder));
  player.Step();
  player.TransferFolder(records);
}

void Press(TerminalPlayer& player, const char* windowClass, int id) {
  ASSERT_TRUE(player.ui().PressButton(player.FindWindow(windowClass), id));
}

std::string NewRecords() {
  std::string records;
  for (int n = 0; n < 7; ++n) records += Record("NEW" + std::to_string(n), 'N', "new");
  return records;
}

// A folder transfer of seven records in five pieces, appended to three.
const Scenario kFolderTransfer = {
    .prepare =
        [](const std::string& store) {
          WriteFolder(
              store,
              Record("OLD0", ' ', "old") + Record("OLD1", 'N', "old") + Record("OLD2", 'D', "old"),
              {"OLD0"});
        },
    .setup =
        [](TerminalPlayer& player) {
          player.Open();
          Press(player, "Option", kOpenFolder);
          player.Step();
        },
    .operation = [](TerminalPlayer& player) { player.TransferFolder(NewRecords()); },
    .check =
        [](TerminalPlayer& after, const std::string& store) {
          OpenFolder(after, Record("LATE0", 'N', "late") + Record("LATE1", 'N', "late"));
          const std::vector<std::string> names = Names(store);
          ASSERT_GE(names.size(), 5u);
          std::vector<std::string> expected = {"OLD0", "OLD1", "OLD2"};
          for (std::size_t n = 0; n + 5 < names.size(); ++n) {
            expected.push_back("NEW" + std::to_string(n));  // the complete ones, in order
          }
          expected.insert(expected.end(), {"LATE0", "LATE1"});
          EXPECT_EQ(names, expected);
          ExpectListed(after, store);
        },
};

// A message of three pieces that the caller asked to read.
const Scenario kMessageTransfer = {
    .prepare = [](const std::string& store) { WriteFolder(store, Record("MSG1", 'N', "m"), {}); },
    .setup =
        [](TerminalPlayer& player) {
          OpenFolder(player, "");
          Press(player, "MailList", kRead);
          player.Step();
        },
    .operation = [](TerminalPlayer& player) { player.TransferMessage("MSG1.001", Text("MSG1")); },
    .check =
        [](TerminalPlayer& after, const std::string& store) {
          const std::string message = MessageOf(store, "MSG1");
          if (testing::Exists(message)) {
            EXPECT_EQ(testing::ReadText(message), Text("MSG1")) << "a message is whole or absent";
          }
          OpenFolder(after, "");
          Press(after, "MailList", kRead);
          after.host().TakePackets();
          after.Step();
          if (!after.host().TakePackets().empty()) {  // not there: asked for again
            after.TransferMessage("MSG1.001", Text("MSG1"));
          }
          EXPECT_EQ(testing::ReadText(message), Text("MSG1"));
          EXPECT_EQ(testing::FilesIn(store + "/uucpmail"), std::vector<std::string>{"MSG1.001"});
          EXPECT_NE(after.ui().Control(after.FindWindow("MailRead"), kText)->text.find("MSG1"),
                    std::string::npos);
        },
};

// Closing the list compacts away two marked records of five.
const Scenario kCompaction = {
    .prepare =
        [](const std::string& store) {
          WriteFolder(store,
                      Record("MSGA", ' ', "a") + Record("MSGB", ' ', "b") +
                          Record("MSGC", 'D', "c") + Record("MSGD", ' ', "d") +
                          Record("MSGE", 'N', "e"),
                      {"MSGA", "MSGB", "MSGC", "MSGD", "MSGE"});
        },
    .setup =
        [](TerminalPlayer& player) {
          OpenFolder(player, "");
          Press(player, "MailList", kDelete);  // MSGA
        },
    .operation = [](TerminalPlayer& player) { Press(player, "MailList", kClose); },
    .check =
        [](TerminalPlayer& after, const std::string& store) {
          const std::vector<std::string> before = Names(store);
          const std::vector<std::string> compacted = {"MSGB", "MSGD", "MSGE"};
          if (before != compacted) {
            EXPECT_EQ(before, (std::vector<std::string>{"MSGA", "MSGB", "MSGC", "MSGD", "MSGE"}));
          }
          for (const std::string& base : compacted) {
            EXPECT_EQ(testing::ReadText(MessageOf(store, base)), Text(base));
          }
          OpenFolder(after, Record("MSGF", 'N', "f"));
          std::vector<std::string> expected = before;
          expected.push_back("MSGF");
          EXPECT_EQ(Names(store), expected);
          ExpectListed(after, store);
        },
};

class TerminalCrashTest : public ::testing::TestWithParam<const Scenario*> {
 protected:
  testing::TempDir dir_;
};

TEST_P(TerminalCrashTest, KilledAtAnySystemCallTheStoreStaysWhole) {
  const Scenario& scenario = *GetParam();
  testing::CopyFile(ZEB_TEST_MODULE_DIR "/zebterm.dll", dir_ / "zebterm.dll");
  for (int point = 1;; ++point) {
    SCOPED_TRACE(point);
    scenario.prepare(Store(dir_.path()));
    const KillEnding ending = KillAt(point, dir_.path(), scenario.setup, scenario.operation);
    if (ending == KillEnding::Untraceable) GTEST_SKIP() << "this machine does not let a test trace";
    ASSERT_NE(ending, KillEnding::Failed) << "the terminal host failed by itself";
    {
      TerminalPlayer after(dir_.path());
      scenario.check(after, Store(dir_.path()));
    }
    if (::testing::Test::HasFailure()) break;
    if (ending == KillEnding::Finished) {
      EXPECT_GT(point, 5) << "the work makes system calls to be killed in";
      break;
    }
  }
}

std::string WorkName(const ::testing::TestParamInfo<const Scenario*>& info) {
  static const char* const kNames[] = {"FolderTransfer", "MessageTransfer", "Compaction"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Work, TerminalCrashTest,
                         ::testing::Values(&kFolderTransfer, &kMessageTransfer, &kCompaction),
                         WorkName);

}  // namespace
}  // namespace zeb
