// The built zebdeliver killed (SIGKILL) in the middle of a delivery: the
// test traces it and kills it as it enters its first system call that
// changes a file, then its second, and so on to its end. After each kill
// the caller's folder must hold whole records only, each naming a message
// file that holds its own message; every delivery that reported success
// is there exactly once, the killed one at most once; and the next
// delivery succeeds, leaving no temporary of the killed one behind.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "proto/folder_record.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/syscall_kill.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using zeb::testing::TracedEnd;

constexpr char kRecipient[] = "zeb00042@mybbs.example";

// Message i: its number in the subject and at the end of a body long enough
// to take more than one write.
std::string Message(int i) {
  const std::string n = std::to_string(i);
  return "From: Crash <crash@example.org>\r\nSubject: message " + n + "\r\n\r\n" +
         std::string(100000, 'x') + "\r\nbody " + n + "\r\n";
}

std::string Entry(int i) {
  return "N Crash  message " + std::to_string(i);
}

// The number of the message a file holds; -1 when it holds none of ours.
int NumberOf(const std::string& text) {
  const std::size_t at = text.rfind("body ");
  if (at == std::string::npos) return -1;
  const int n = std::atoi(text.c_str() + at + 5);
  return text == Message(n) ? n : -1;
}

// The killed child: the message on stdin, nothing on stdout or stderr, and
// no leak check at the end (it cannot stop a traced process).
[[noreturn]] void RunTraced(const std::string& input) {
  const int in = open(input.c_str(), O_RDONLY);
  const int null = open("/dev/null", O_WRONLY);
  dup2(in, STDIN_FILENO);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
  raise(SIGSTOP);
  execl(ZEB_DELIVER_PROGRAM, ZEB_DELIVER_PROGRAM, kRecipient, static_cast<char*>(nullptr));
  _exit(127);
}

class DeliveryCrashTest : public ::testing::Test {
 protected:
  std::string Input(int i) {
    const std::string path = site_.Scratch("in" + std::to_string(i));
    zeb::testing::WriteText(path, Message(i));
    return path;
  }

  // A delivery that runs to its end, which must succeed.
  void Deliver(int i) {
    const auto run = zeb::testing::RunProgram(ZEB_DELIVER_PROGRAM, {kRecipient}, Input(i),
                                              site_.Scratch("err"));
    ASSERT_EQ(run.exitCode, 0) << run.errorText;
    delivered_.insert(i);
  }

  // What must hold after every kill.
  void ExpectWhole() {
    const std::vector<std::uint8_t> index = zeb::testing::ReadBytes(site_.IndexPath(42));
    ASSERT_EQ(index.size() % proto::kFolderRecordSize, 0u) << "a torn record";
    std::map<int, int> times;
    std::set<std::string> named;
    for (std::size_t at = 0; at < index.size(); at += proto::kFolderRecordSize) {
      const std::span<const std::uint8_t, proto::kFolderRecordSize> record(
          index.data() + at, proto::kFolderRecordSize);
      const std::string name = proto::RecordMessageNameOf(record);
      EXPECT_TRUE(named.insert(name).second) << name << " is named twice";
      const int n = NumberIn(name);
      ASSERT_GE(n, 0) << "record " << at / proto::kFolderRecordSize << " names " << name
                      << ", which holds no whole message";
      EXPECT_EQ(proto::RecordEntryOf(record), Entry(n));
      ++times[n];
    }
    for (const int i : delivered_) EXPECT_EQ(times[i], 1) << "message " << i;
    for (const auto& [i, n] : times) {
      // A killed delivery may have got as far as its record, once.
      if (!delivered_.contains(i)) {
        EXPECT_TRUE(killed_.contains(i) && n == 1) << "message " << i;
      }
    }
    for (const std::string& file : site_.MailFiles()) {
      if (named.contains(file) || file.starts_with(".zebdeliver.")) continue;
      // A message file no record names: only a killed delivery's.
      EXPECT_TRUE(killed_.contains(NumberIn(file))) << file;
    }
  }

  // The number of the message in a file of the mail directory; a message
  // file, once it has its name, never changes.
  int NumberIn(const std::string& file) {
    const auto known = numbers_.find(file);
    if (known != numbers_.end()) return known->second;
    const int n = NumberOf(zeb::testing::ReadText(site_.MailDir() + "/" + file));
    if (n >= 0) numbers_[file] = n;
    return n;
  }

  void ExpectNoTemporaries() {
    for (const std::string& file : site_.MailFiles()) {
      EXPECT_FALSE(file.starts_with(".zebdeliver.")) << file << " is left behind";
    }
  }

  zeb::testing::DeliverySite site_;
  std::set<int> delivered_;
  std::set<int> killed_;
  std::map<std::string, int> numbers_;
};

TEST_F(DeliveryCrashTest, KilledAtAnyFileOperationTheFolderStaysWhole) {
  Deliver(0);
  Deliver(1);
  int next = 2;
  for (int point = 1;; ++point) {
    SCOPED_TRACE("killed at file operation " + std::to_string(point));
    const int killed = next++;
    const std::string input = Input(killed);
    const TracedEnd end = zeb::testing::KillAtSystemCall(
        point, [&] { RunTraced(input); }, zeb::testing::ChangesFiles);
    if (end.how == TracedEnd::How::Untraceable) {
      GTEST_SKIP() << "this machine does not let a test trace";
    }
    ASSERT_NE(end.how, TracedEnd::How::Failed) << "zebdeliver failed by itself";
    if (end.how == TracedEnd::How::Finished) {
      ASSERT_EQ(end.exitCode, 0);
      delivered_.insert(killed);
    } else {
      killed_.insert(killed);
    }
    ExpectWhole();
    Deliver(next++);  // the next one finds the folder fit to append to
    ExpectWhole();
    ExpectNoTemporaries();
    if (HasFailure() || end.how == TracedEnd::How::Finished) break;
  }
  ::testing::Test::RecordProperty("kills", static_cast<int>(killed_.size()));
  EXPECT_GT(killed_.size(), 10u) << "a delivery changes files often enough to be killed in between";
}

}  // namespace
}  // namespace zeb::site
