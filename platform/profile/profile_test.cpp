// Settings files on a real disk: reading with defaults, cuts and case-blind
// names; integers; write-back that keeps every other byte, places new keys
// and sections, and keeps the file's line ends; writers in several processes
// at once; counters taken and advanced in one locked step; and failed writes
// that leave the old file in place.
#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace zeb {
namespace {

using zeb::testing::ReadText;
using zeb::testing::ScopedEnv;
using zeb::testing::TempDir;
using zeb::testing::WriteText;

// Input for the reading tests and the first write test. It holds several near misses at once: a
// key before the first section, two spellings of the same section name, a repeated key, a
// commented key and a line without '='. Its lines end in a bare LF, so the write test that starts
// from it also expects LF to be kept. Changing a line here changes what the case table and the
// replace() calls below mean.
constexpr char kSettings[] =
    "; ZEB Mail server settings\n"
    "Stray=before any section\n"
    "[Other]\n"
    "UserName=not this one\n"
    "\n"
    "[ZEBOV!]\n"
    "  UserName  =  bbsmail  \n"
    "username=second of its name\n"
    ";LocalSite=commented out\n"
    "a line without an equals sign\n"
    "FileId=4\n"
    "Empty=\n"
    "\n"
    "[zebov!]\n"
    "LocalSite=in a later copy of the section\n";

// Points ZEB_PROFILE_DIR at a temporary directory, so the bare name "zeb.ini" passed to the
// profile functions and the path dir_ / "zeb.ini" used for direct disk access are the same file.
// The fixture does not create that file: a test that wants content writes it first, and the others
// start from a missing file.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : env_("ZEB_PROFILE_DIR", dir_.path()) {}

  // Gives the reader a size that is one byte less than the real buffer, which is filled with '#'.
  // A result of n == size therefore still indexes inside the vector and finds '#' instead of the
  // terminator, giving "(not terminated)". The spare byte also keeps the buffer non-empty for size
  // 0, where no terminator is expected.
  std::string Read(const char* section, const char* key, std::size_t size = 128) {
    std::vector<char> out(size + 1, '#');
    const std::size_t n = ProfileReadText(section, key, "(default)", out.data(), size, "zeb.ini");
    if (size > 0 && out[n] != '\0') return "(not terminated)";
    return std::string(out.data(), n);
  }
  std::string File() const { return ReadText(dir_ / "zeb.ini"); }
  // Lists the directory as a set, so a test can compare against the exact names and a temporary
  // left behind by a write shows up as an extra entry.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Must stay declared before env_: members are initialised in declaration order, and env_ is
  // built from dir_.path().
  TempDir dir_;
  ScopedEnv env_;
};

// --- Reading ---

TEST_F(ProfileTest, ReadsTheFirstMatchingKeyOfTheFirstMatchingSection) {
  WriteText(dir_ / "zeb.ini", kSettings);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // LocalSite yields the default although the text occurs twice: once behind ';' and once in the
  // second [zebov!] section, which is not searched after the first match. Stray lies before the
  // first header, so it belongs to no section that can be asked for.
  const Case cases[] = {
      {"ZEBOV!", "UserName", "bbsmail"},  // blanks trimmed, first of two
      {"zebov!", "USERNAME", "bbsmail"},  // names compared without case
      {"Other", "UserName", "not this one"},
      {"ZEBOV!", "FileID", "4"},
      {"ZEBOV!", "Empty", ""},
      {"ZEBOV!", "LocalSite", "(default)"},
      {"ZEBOV!", "a line without an equals sign", "(default)"},
      {"ZEBOV!", "Stray", "(default)"},
      {"Missing", "UserName", "(default)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(Read(c.section, c.key), c.value);
  }
}

// A buffer of 5 holds 4 characters and the terminator, so "bbsmail" becomes "bbsm"; its 7
// characters need a size of 8 to come through whole. With size 0 not even a terminator may be
// written, which the single '#' byte shows.
TEST_F(ProfileTest, ReadCutsToTheBuffer) {
  WriteText(dir_ / "zeb.ini", kSettings);
  EXPECT_EQ(Read("ZEBOV!", "UserName", 5), "bbsm");
  EXPECT_EQ(Read("ZEBOV!", "UserName", 8), "bbsmail");  // exact fit
  EXPECT_EQ(Read("ZEBOV!", "Missing", 4), "(de");       // the default is cut too
  EXPECT_EQ(Read("ZEBOV!", "UserName", 1), "");
  char untouched = '#';
  EXPECT_EQ(ProfileReadText("ZEBOV!", "UserName", "", &untouched, 0, "zeb.ini"), 0u);
  EXPECT_EQ(untouched, '#');
}

TEST_F(ProfileTest, MissingFileReadsDefaults) {
  EXPECT_EQ(Read("ZEBOV!", "UserName"), "(default)");
  EXPECT_EQ(ProfileReadInt("ZEBOV!", "FileID", 17, "zeb.ini"), 17);
  // Reading must not create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "zeb.ini"));
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsToldFromOneThatCan) {
  EXPECT_EQ(ProfileReadProblem("zeb.ini"), ProfilePath("zeb.ini") + ": No such file or directory");
  // A directory under the file's own name can be found but not read as a file, so it must give a
  // different message from the missing file above. It has to be removed again before a regular
  // file can be written under that name.
  zeb::testing::MakeDirs(ProfilePath("zeb.ini"));
  EXPECT_EQ(ProfileReadProblem("zeb.ini"), ProfilePath("zeb.ini") + ": Is a directory");
  std::filesystem::remove(ProfilePath("zeb.ini"));
  zeb::testing::WriteText(ProfilePath("zeb.ini"), "");
  EXPECT_EQ(ProfileReadProblem("zeb.ini"), "") << "an empty file reads";
}

TEST_F(ProfileTest, IntegersReadTheirLeadingNumber) {
  struct Case {
    const char* value;
    std::int32_t result;
  };
  // The fallback 99 is not the number in any value of the table, so a 99 means the value was
  // rejected. The range cases sit on both sides of each limit: 2147483647 is taken, while
  // 2147483648 gives the default and is neither clamped nor wrapped. A lone "-" has a sign but no
  // digits and is rejected too.
  const Case cases[] = {
      {"5", 5},
      {"-7", -7},
      {"-1", -1},
      {" 42 ", 42},
      {"12 units", 12},
      {"abc", 99},
      {"", 99},
      {"99999999999", 99},
      {"+3", 3},
      {"-", 99},
      {"2147483647", INT32_MAX},
      {"2147483648", 99},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.value + "\"");
    WriteText(dir_ / "zeb.ini", std::string("[ZEBOV!]\r\nCost=") + c.value + "\r\n");
    EXPECT_EQ(ProfileReadInt("ZEBOV!", "Cost", 99, "zeb.ini"), c.result);
  }
  EXPECT_EQ(ProfileReadInt("ZEBOV!", "Missing", 99, "zeb.ini"), 99);
}

TEST(ProfilePath, BareNamesLieInTheProfileDirectory) {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  {
    ScopedEnv env("ZEB_PROFILE_DIR", "/srv/bbs");
    EXPECT_EQ(ProfilePath("zeb.ini"), "/srv/bbs/zeb.ini");
    // The backslash counts as a directory separator, so this name already has a directory part: it
    // is converted to "conf/zeb.ini" and does not get /srv/bbs in front.
    EXPECT_EQ(ProfilePath("conf\\zeb.ini"), "conf/zeb.ini");
    EXPECT_EQ(ProfilePath("/etc/zeb/zeb.ini"), "/etc/zeb/zeb.ini");
  }
  ScopedEnv unset("ZEB_PROFILE_DIR", std::nullopt);
  EXPECT_EQ(ProfilePath("exzeb.ini"), std::string(cwd) + "/exzeb.ini");
  // An empty variable must act like an unset one; used literally, it would put the file in the
  // root directory as "/exzeb.ini".
  ScopedEnv empty("ZEB_PROFILE_DIR", "");
  EXPECT_EQ(ProfilePath("exzeb.ini"), std::string(cwd) + "/exzeb.ini");
}

// --- Writing ---

TEST_F(ProfileTest, WriteReplacesOnlyThatKeysLine) {
  WriteText(dir_ / "zeb.ini", kSettings);
  ASSERT_TRUE(ProfileWriteText("zebov!", "FileID", "5", "zeb.ini"));
  std::string expected = kSettings;
  // The 8 characters of "FileId=4" become "FileID=5": the line takes the caller's spelling of the
  // key, while the [ZEBOV!] header keeps its own although the caller wrote "zebov!".
  expected.replace(expected.find("FileId=4"), 8, "FileID=5");
  EXPECT_EQ(File(), expected);
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "username", "sysop", "zeb.ini"));
  // The 24 characters are the whole old line with its blanks, 2+8+2 for the key, 1 for '=' and
  // 2+7+2 for the value. The write drops the padding and leaves the second "username" line alone,
  // matching the reader, which takes the first one.
  expected.replace(expected.find("  UserName  =  bbsmail  "), 24, "username=sysop");
  EXPECT_EQ(File(), expected);
}

// The insertion point is after the section's last line that is not blank. The comment "; note"
// counts as such a line, so C=3 follows it, and the two blank lines stay as the gap before
// [ZEBOV!].
TEST_F(ProfileTest, NewKeyGoesAtTheEndOfItsSection) {
  WriteText(dir_ / "zeb.ini", "[Other]\nA=1\n; note\n\n\n[ZEBOV!]\nB=2\n");
  ASSERT_TRUE(ProfileWriteText("other", "C", "3", "zeb.ini"));
  EXPECT_EQ(File(), "[Other]\nA=1\n; note\nC=3\n\n\n[ZEBOV!]\nB=2\n");
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "D", "4", "zeb.ini"));
  EXPECT_EQ(File(), "[Other]\nA=1\n; note\nC=3\n\n\n[ZEBOV!]\nB=2\nD=4\n");
}

TEST_F(ProfileTest, NewSectionGoesAtTheEndOfTheFile) {
  // Without a line end after "A=1", the new header would be glued to that value. The write has to
  // finish the old last line first, using LF as the rest of the file does.
  WriteText(dir_ / "zeb.ini", "; settings\n[Other]\nA=1");  // no line end at the end
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "UserName", "bbsmail", "zeb.ini"));
  EXPECT_EQ(File(), "; settings\n[Other]\nA=1\n[ZEBOV!]\nUserName=bbsmail\n");
  EXPECT_EQ(Read("ZEBOV!", "UserName"), "bbsmail");
}

TEST_F(ProfileTest, ALastLineCutAfterItsCarriageReturnReadsAsTheWholeLine) {
  WriteText(dir_ / "zeb.ini", "[ZEBOV!]\r\nUserName=bbsmail\r");  // cut before its LF
  EXPECT_EQ(Read("ZEBOV!", "UserName"), "bbsmail");
  // The first write adds a section behind the cut line and the second adds a key next to it. Both
  // must end that line properly, or the text that follows would become part of the UserName value.
  ASSERT_TRUE(ProfileWriteText("Other", "A", "1", "zeb.ini"));
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "LocalSite", "mybbs1", "zeb.ini"));
  EXPECT_EQ(Read("ZEBOV!", "UserName"), "bbsmail") << "a write elsewhere keeps the value";
  EXPECT_EQ(Read("ZEBOV!", "LocalSite"), "mybbs1");
}

// B goes before the blank line, inside its section, while [New] goes after it at the end of the
// file without a further blank line being added. Each added or replaced line ends in CR LF like
// the lines already there.
TEST_F(ProfileTest, KeepsTheFilesLineEnds) {
  WriteText(dir_ / "zeb.ini", "[ZEBOV!]\r\nA=1\r\n\r\n");
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "A", "2", "zeb.ini"));
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "B", "3", "zeb.ini"));
  ASSERT_TRUE(ProfileWriteText("New", "C", "4", "zeb.ini"));
  EXPECT_EQ(File(), "[ZEBOV!]\r\nA=2\r\nB=3\r\n\r\n[New]\r\nC=4\r\n");
}

TEST_F(ProfileTest, NewFileIsCreatedWithCrLf) {
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "UserName", "NotSetYet", "zeb.ini"));
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "LocalSite", "NotSetYet", "zeb.ini"));
  EXPECT_EQ(File(), "[ZEBOV!]\r\nUserName=NotSetYet\r\nLocalSite=NotSetYet\r\n");
  // The lock file remains after a successful write, but the temporary must be gone.
  EXPECT_EQ(Names(), (std::set<std::string>{"zeb.ini", "zeb.ini.lock"}));
}

// The write puts a new file in place of the old one, so the mode has to be carried over. Otherwise
// settings restricted to their owner could become readable by others after the first write.
TEST_F(ProfileTest, ReplacementKeepsThePermissions) {
  WriteText(dir_ / "zeb.ini", "[ZEBOV!]\r\nA=1\r\n");
  ASSERT_EQ(::chmod((dir_ / "zeb.ini").c_str(), 0600), 0);
  ASSERT_TRUE(ProfileWriteText("ZEBOV!", "A", "2", "zeb.ini"));
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "zeb.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Each refused text would read back as something else: the line break would add a key B, and "A=B"
// with value "1" would read as A with value "B=1". The key " " is empty once its blanks are
// trimmed. The final comparison shows that a refusal leaves the file untouched.
TEST_F(ProfileTest, RefusesTextsThatWouldBreakTheFile) {
  WriteText(dir_ / "zeb.ini", "[ZEBOV!]\r\nA=1\r\n");
  EXPECT_FALSE(ProfileWriteText("ZEBOV!", "A", "two\r\nB=lines", "zeb.ini"));
  EXPECT_FALSE(ProfileWriteText("ZEBOV!", "A=B", "1", "zeb.ini"));
  EXPECT_FALSE(ProfileWriteText("ZEBOV!", " ", "1", "zeb.ini"));
  EXPECT_FALSE(ProfileWriteText("a]b", "A", "1", "zeb.ini"));
  EXPECT_FALSE(ProfileWriteText("ZEBOV!", "A", nullptr, "zeb.ini"));
  EXPECT_EQ(File(), "[ZEBOV!]\r\nA=1\r\n");
}

// Each of the 4 children writes its own key 20 times into the one file. A write rewrites the whole
// file, so two unserialised writers could each start from the same old content, and the later
// rename would drop the other's key.
TEST_F(ProfileTest, ConcurrentWritersInSeveralProcessesAllKeepTheirKeys) {
  WriteText(dir_ / "zeb.ini", "; shared\r\n[ZEBOV!]\r\nUserName=bbsmail\r\n");
  constexpr int kChildren = 4;
  constexpr int kWrites = 20;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    // The child reports through its exit status and leaves with _exit, so it neither runs on into
    // the parent's checks nor runs the exit handlers inherited from the test program.
    if (pid == 0) {
      const std::string key = "Child" + std::to_string(c);
      bool ok = true;
      for (int i = 0; i < kWrites; ++i) {
        // The call stands before "&& ok" so that the remaining writes still run after one has
        // failed.
        ok = ProfileWriteText("ZEBOV!", key.c_str(), std::to_string(i).c_str(), "zeb.ini") && ok;
      }
      ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int c = 0; c < kChildren; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Read("ZEBOV!", ("Child" + std::to_string(c)).c_str()), std::to_string(kWrites - 1));
  }
  // rfind with position 0 can match only at the start, so this checks that the original lines
  // still open the file in their old order.
  EXPECT_EQ(File().rfind("; shared\r\n[ZEBOV!]\r\nUserName=bbsmail\r\n", 0), 0u);
  EXPECT_EQ(Names(), (std::set<std::string>{"zeb.ini", "zeb.ini.lock"}));
}

// --- Counters ---

TEST_F(ProfileTest, AdvanceHandsOverTheCounterAndWritesTheNextValue) {
  WriteText(dir_ / "zeb.ini", "[ZEBOV!]\r\nUserName=bbsmail\r\nFileId=4\r\n; end\r\n");
  std::int32_t taken = -1;
  // The line is found as "FileId" and written back as "FileID". The callback gets the stored 4,
  // not the fallback 1, and its result 4 + 3 = 7 replaces the line in place, between its old
  // neighbours.
  ASSERT_TRUE(ProfileAdvanceInt("ZEBOV!", "FileId", "FileID", 1, "zeb.ini", [&](std::int32_t n) {
    taken = n;
    return n + 3;
  }));
  EXPECT_EQ(taken, 4);
  EXPECT_EQ(File(), "[ZEBOV!]\r\nUserName=bbsmail\r\nFileID=7\r\n; end\r\n");
}

TEST_F(ProfileTest, AdvanceStartsFromTheDefault) {
  struct Case {
    const char* content;  // nullptr: no file
    std::int32_t taken;
  };
  // No file, no key and a value that is not a number all start the counter at the fallback 1. The
  // stored value must then be 2, and in the last case it replaces "many".
  const Case cases[] = {{nullptr, 1}, {"[ZEBOV!]\r\n", 1}, {"[ZEBOV!]\r\nFileID=many\r\n", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    // Clears the previous round's file, so that the nullptr case really starts without one;
    // removing a missing file is not an error here.
    std::filesystem::remove(dir_ / "zeb.ini");
    if (c.content) WriteText(dir_ / "zeb.ini", c.content);
    std::int32_t taken = -1;
    ASSERT_TRUE(ProfileAdvanceInt("ZEBOV!", "FileID", "FileID", 1, "zeb.ini", [&](std::int32_t n) {
      taken = n;
      return n + 1;
    }));
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(ProfileReadInt("ZEBOV!", "FileID", 0, "zeb.ini"), c.taken + 1);
  }
}

// The 4 children take 20 values each from a counter that starts at the fallback 0 because no file
// exists yet. Together they must get 0 to 79 once each and leave 80 stored. A read outside the
// lock would let two children see the same number.
TEST_F(ProfileTest, ProcessesAdvancingAtOnceNeverTakeTheSameValue) {
  constexpr int kChildren = 4;
  constexpr int kTakes = 20;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      std::string taken;
      bool ok = true;
      for (int i = 0; i < kTakes; ++i) {
        ok = ProfileAdvanceInt("ZEBOV!", "FileID", "FileID", 0, "zeb.ini",
                               [&](std::int32_t n) {
                                 taken += std::to_string(n) + "\n";
                                 return n + 1;
                               }) &&
             ok;
      }
      // After fork the child's string is its own copy, so the values go back to the parent through
      // one file per child.
      WriteText(dir_ / ("taken" + std::to_string(c)), taken);
      ::_exit(ok ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // A multiset keeps duplicates, so a value taken twice makes the comparison fail, where a plain
  // set would hide it.
  std::multiset<int> taken;
  for (int c = 0; c < kChildren; ++c) {
    std::istringstream lines(ReadText(dir_ / ("taken" + std::to_string(c))));
    for (int n; lines >> n;) taken.insert(n);
  }
  std::multiset<int> expected;
  for (int n = 0; n < kChildren * kTakes; ++n) expected.insert(n);
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(ProfileReadInt("ZEBOV!", "FileID", 0, "zeb.ini"), kChildren * kTakes);
}

// --- Failed writes ---

TEST_F(ProfileTest, FailedWriteInReadOnlyDirectoryKeepsTheOldFile) {
  WriteText(dir_ / "zeb.ini", "[ZEBOV!]\r\nA=1\r\n");
  // Starts as true so that the false expected below can only come from the write itself.
  bool written = true;
  {
    // Lives in an inner block so that it ends before the file is read back.
    const zeb::testing::ReadOnlyTree readOnly(dir_.path());
    if (!readOnly.ok()) GTEST_SKIP() << "cannot make a directory read-only: " << readOnly.why();
    written = ProfileWriteText("ZEBOV!", "A", "2", "zeb.ini");
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(File(), "[ZEBOV!]\r\nA=1\r\n");
}

// A write cut short by the file size limit (which binds root too) must not
// reach the file, and its temporary must not stay behind.
TEST_F(ProfileTest, FailedWriteOfTheNewContentKeepsTheOldFile) {
  const std::string old = "[ZEBOV!]\r\nA=1\r\n";
  WriteText(dir_ / "zeb.ini", old);
  const pid_t pid = ::fork();
  // The limit is set in a child so that it does not bind the test process. SIGXFSZ is ignored
  // because its default action would kill the child; ignored, the oversized write fails with an
  // error that the code can handle. The exit status is 0 when the write reports failure, which is
  // the wanted outcome.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit equals the old content's 15 bytes. The new content needs 18 more for "B=more than
    // fits" and its CR LF, so it cannot be written whole.
    const rlimit limit{old.size(), old.size()};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(ProfileWriteText("ZEBOV!", "B", "more than fits", "zeb.ini") ? 1 : 0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write reported success";
  EXPECT_EQ(File(), old);
  EXPECT_EQ(Names(), (std::set<std::string>{"zeb.ini", "zeb.ini.lock"}));
}

}  // namespace
}  // namespace zeb
