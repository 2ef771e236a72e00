// Storing a message file: the stored file is the input byte for byte under
// a fresh "<BASE>.001" name, a name already taken is never overwritten, and
// a failed or empty delivery leaves nothing in the mail directory.
#include "site/delivery/message_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "site/delivery/stale_temporaries.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using zeb::testing::ReadText;
using zeb::testing::WriteText;

// Hands out the given names in turn, then "ZZZZZZZZ" for ever.
BaseNameSource Names(std::deque<std::string> names) {
  // The lambda is mutable because each call takes a name off its own copy of the list. Once the
  // list is empty it repeats one well-formed name, so a test that has taken "ZZZZZZZZ" can make
  // the store run out of attempts.
  return [names]() mutable {
    if (names.empty()) return std::string("ZZZZZZZZ");
    std::string next = names.front();
    names.pop_front();
    return next;
  };
}

// Every test gets a fresh site and a fresh stored_. Store leaves the message's name, path, head
// and size in stored_, and the tests compare these with the files found in the mail directory.
class MessageStoreTest : public ::testing::Test {
 protected:
  // Stores `text` as the message, read from a file as from stdin.
  Outcome Store(const std::string& text, const BaseNameSource& names) {
    // The input is written to the scratch area, so that MailFiles() lists just what the store
    // itself left behind.
    WriteText(site_.Scratch("input"), text);
    FileHandle input = OpenFile(site_.Scratch("input").c_str(), FileAccess::Read);
    const Outcome outcome = StoreMessage(input, site_.MailDir(), names, &stored_);
    CloseFile(input);
    return outcome;
  }

  std::string MessageFile(const std::string& base) { return site_.MailDir() + "/" + base + ".001"; }

  zeb::testing::DeliverySite site_;
  StoredMessage stored_;
};

TEST_F(MessageStoreTest, StoredFileIsTheInputByteForByte) {
  std::string message = "From: a@b\r\nSubject: s\r\n\r\n";
  // The length 11 is given because the text starts with a NUL byte; without it the string would
  // end there and be empty. The other bytes would show up any text-mode handling of the message.
  message += std::string("\0\r\n\xFF\x1A line\n", 11);
  // Grows the message to at least 3 * 65536 = 196608 bytes, so the head must be cut at kHeadLimit.
  // The running number makes the lines differ, so a block lost, repeated or swapped in copying
  // would be noticed.
  for (int i = 0; message.size() < 3 * kHeadLimit; ++i)
    message += "line " + std::to_string(i) + "\r\n";

  ASSERT_TRUE(Store(message, RandomBaseName).ok());
  EXPECT_TRUE(IsBaseName(stored_.baseName));
  EXPECT_EQ(stored_.baseName.size(), kBaseNameLength);
  EXPECT_EQ(stored_.size, message.size());
  EXPECT_EQ(stored_.head, message.substr(0, kHeadLimit));
  EXPECT_EQ(stored_.path, MessageFile(stored_.baseName));
  EXPECT_EQ(ReadText(stored_.path), message);
  // MailFiles() lists dot names too, so an exact match also proves that the temporary is gone.
  EXPECT_EQ(site_.MailFiles(), std::vector<std::string>{stored_.baseName + ".001"});
}

TEST_F(MessageStoreTest, TakenNameIsNeverOverwritten) {
  WriteText(MessageFile("AAAAAAAA"), "an earlier message");
  WriteText(MessageFile("BBBBBBBB"), "another one");
  // The first two draws meet the files written above and the third is free, so the store has to go
  // on drawing after each taken name.
  ASSERT_TRUE(Store("new", Names({"AAAAAAAA", "BBBBBBBB", "CCCCCCCC"})).ok());
  EXPECT_EQ(stored_.baseName, "CCCCCCCC");
  EXPECT_EQ(ReadText(MessageFile("AAAAAAAA")), "an earlier message");
  EXPECT_EQ(ReadText(MessageFile("BBBBBBBB")), "another one");
  EXPECT_EQ(ReadText(MessageFile("CCCCCCCC")), "new");
  EXPECT_EQ(site_.MailFiles().size(), 3u);
}

TEST_F(MessageStoreTest, NamesThatAreNoBaseNamesAreSkipped) {
  // The first five are refused for being empty, in lower case, too long (11 characters), dotted,
  // or a path that would lead out of the mail directory. "OK1" shows that a name shorter than
  // kBaseNameLength is still accepted.
  ASSERT_TRUE(Store("m", Names({"", "abcdefgh", "TOOLONGNAME", "A.B", "../X", "OK1"})).ok());
  EXPECT_EQ(stored_.baseName, "OK1");
  EXPECT_EQ(site_.MailFiles(), std::vector<std::string>{"OK1.001"});
}

TEST_F(MessageStoreTest, NoFreeNameIsTempFailAndLeavesNothing) {
  WriteText(MessageFile("ZZZZZZZZ"), "old");
  // With an empty list every draw is "ZZZZZZZZ", which is taken, so the store gives up after
  // kMaxNameAttempts draws.
  const Outcome outcome = Store("new", Names({}));
  EXPECT_EQ(outcome.exitCode, EX_TEMPFAIL);
  EXPECT_EQ(ReadText(MessageFile("ZZZZZZZZ")), "old");
  EXPECT_EQ(site_.MailFiles(), std::vector<std::string>{"ZZZZZZZZ.001"});
}

TEST_F(MessageStoreTest, EmptyMessageIsDataErrAndLeavesNothing) {
  EXPECT_EQ(Store("", RandomBaseName).exitCode, EX_DATAERR);
  EXPECT_TRUE(site_.MailFiles().empty());
}

TEST_F(MessageStoreTest, MissingMailDirectoryIsTempFail) {
  // Opens the input itself instead of calling Store, which always delivers to the site's existing
  // mail directory.
  WriteText(site_.Scratch("input"), "m");
  FileHandle input = OpenFile(site_.Scratch("input").c_str(), FileAccess::Read);
  const Outcome outcome =
      StoreMessage(input, site_.tree() + "\\usr\\nobody\\mail", RandomBaseName, &stored_);
  CloseFile(input);
  EXPECT_EQ(outcome.exitCode, EX_TEMPFAIL);
  EXPECT_NE(outcome.reason.find("missing"), std::string::npos) << outcome.reason;
}

TEST_F(MessageStoreTest, UnreadableInputIsTempFailAndLeavesNothing) {
  // A directory can be opened for reading, but read(2) on it fails. The failure therefore comes
  // while the message is being copied, not when the input is opened.
  FileHandle directory = ::open(site_.tree().c_str(), O_RDONLY | O_DIRECTORY);
  const Outcome outcome = StoreMessage(directory, site_.MailDir(), RandomBaseName, &stored_);
  CloseFile(directory);
  EXPECT_EQ(outcome.exitCode, EX_TEMPFAIL);
  EXPECT_TRUE(site_.MailFiles().empty());
}

// Reading /proc/self/mem where nothing is mapped fails with EIO, as a
// failing disk does: a failure to retry (the mail systems in front bounce
// on 74), whose reason names the I/O error for the sysop.
TEST_F(MessageStoreTest, AnInputThatFailsWithAnIOErrorIsTempFailNamingItAndLeavesNothing) {
  FileHandle memory = ::open("/proc/self/mem", O_RDONLY);
  // Reading from a failed open would fail as well, but with another error than the one this test
  // is about.
  ASSERT_NE(memory, kNoFile);
  const Outcome outcome = StoreMessage(memory, site_.MailDir(), RandomBaseName, &stored_);
  CloseFile(memory);
  EXPECT_EQ(outcome.exitCode, EX_TEMPFAIL) << outcome.reason;
  EXPECT_NE(outcome.reason.find("read the message input: Input/output error"), std::string::npos)
      << outcome.reason;
  EXPECT_TRUE(site_.MailFiles().empty());
}

TEST_F(MessageStoreTest, RemoveMessageTakesTheFileAway) {
  ASSERT_TRUE(Store("m", RandomBaseName).ok());
  RemoveMessage(stored_);
  EXPECT_TRUE(site_.MailFiles().empty());
}

// A pid no process has: a child's, once it has been waited for.
pid_t DeadPid() {
  // The child leaves by _exit so that it runs none of the test program's exit handlers. The
  // waitpid is needed because an unreaped child still holds its pid and would pass for a running
  // process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Sets the file's times back by `age`. It returns void because ASSERT_EQ can only be used in such
// a function.
void MakeOld(const std::string& path, std::chrono::hours age) {
  const auto then = std::chrono::system_clock::now() - age;
  // utimensat takes the access time first and the modification time second; both get the same
  // value.
  const timespec times[2] = {
      {.tv_sec = std::chrono::system_clock::to_time_t(then), .tv_nsec = 0},
      {.tv_sec = std::chrono::system_clock::to_time_t(then), .tv_nsec = 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// What killed deliveries leave behind goes at the next delivery; a live
// delivery's temporary, and whatever is not a temporary, stays.
TEST_F(MessageStoreTest, StaleTemporariesAreSweptAtTheStart) {
  const std::string dead = std::to_string(DeadPid());
  const std::string live = std::to_string(getpid());
  struct Case {
    std::string name;
    std::chrono::hours age;
    bool swept;
  };
  // A dead process's temporary goes at any age, a live one's at 25 hours but not when new. The
  // rest stay: pid 0, a pid with a letter before it, a name without the random part, another
  // prefix, and a message file.
  const std::vector<Case> cases = {
      {".zebdeliver." + dead + ".K1LLED01", std::chrono::hours(0), true},
      {".zebdeliver." + dead + ".K1LLED02", std::chrono::hours(0), true},
      {".zebdeliver." + live + ".OLDONE01", std::chrono::hours(25), true},
      {".zebdeliver." + live + ".WORKING1", std::chrono::hours(0), false},
      {".zebdeliver.0.ZEROPID1", std::chrono::hours(0), false},
      {".zebdeliver.x" + dead + ".NOTAPID1", std::chrono::hours(30), false},
      {".zebdeliver." + dead, std::chrono::hours(30), false},
      {".zebdeliverX" + dead + ".OTHER001", std::chrono::hours(30), false},
      {"OLDMAIL1.001", std::chrono::hours(30), false},
  };
  for (const Case& c : cases) {
    WriteText(site_.MailDir() + "/" + c.name, "half a message");
    // The age is set after writing, since writing the file would make it new again.
    MakeOld(site_.MailDir() + "/" + c.name, c.age);
  }
  // The link's name fits a dead delivery's temporary, yet it must stay because it is no regular
  // file. Its target is checked at the end as well.
  const std::string linked = ".zebdeliver." + dead + ".SYMLINK1";
  ASSERT_EQ(symlink("OLDMAIL1.001", (site_.MailDir() + "/" + linked).c_str()), 0);

  ASSERT_TRUE(Store("new", Names({"NEWMAIL1"})).ok());
  std::vector<std::string> expected = {"NEWMAIL1.001", linked};
  for (const Case& c : cases) {
    if (!c.swept) expected.push_back(c.name);
  }
  // Sorted because the comparison below depends on the order of the names.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(site_.MailFiles(), expected);
  EXPECT_EQ(ReadText(MessageFile("OLDMAIL1")), "half a message");
}

TEST(BaseName, RandomNamesAreEightLettersOrDigitsAndDiffer) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    const std::string name = RandomBaseName();
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), kBaseNameLength);
    ASSERT_TRUE(IsBaseName(name));
    names.insert(name);
  }
  // The set drops duplicates, so a single repeated name among the 200 would leave 199.
  EXPECT_EQ(names.size(), 200u);
}

}  // namespace
}  // namespace zeb::site
