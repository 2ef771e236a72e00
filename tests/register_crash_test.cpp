// The NetID register under fire, through the real zebserv.dll in forked
// copies of the server test host:
//   - a NetID change and a register rebuild killed (SIGKILL) at each of
//     their system calls: after every kill the register is absent or whole,
//     holds every entry at its place, and a new session works on it (the
//     delivery meanwhile answers "try later", never "no such NetID");
//   - two processes changing NetIDs and extending the register at once:
//     each name is won once, nothing is lost, duplicated or misaligned;
//   - a disk that is full (the file size limit) or a tree that is read-only
//     under each writer of the register: the failure is in the host's log
//     and the old state is whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "proto/commands.h"
#include "proto/netid_record.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/server_site.h"
#include "tests/support/syscall_kill.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::Exists;
using KillEnding = testing::TracedEnd::How;
using testing::ReadBytes;
using testing::ReadText;
using testing::SentPacket;
using testing::ServerSite;

constexpr char kMessage[] = "From: bob@example.org\nSubject: hi\n\nHello\n";

std::vector<proto::NetIdRecord> Records(const std::vector<std::uint8_t>& bytes) {
  std::vector<proto::NetIdRecord> records;
  for (std::size_t at = 0; at + proto::kNetIdRecordSize <= bytes.size();
       at += proto::kNetIdRecordSize) {
    records.push_back(
        proto::DecodeNetIdRecord(std::span<const std::uint8_t, proto::kNetIdRecordSize>(
            bytes.data() + at, proto::kNetIdRecordSize)));
  }
  return records;
}

// Whole records, record k holding user id k, and no NetID held twice.
void ExpectWholeAndAligned(const std::vector<std::uint8_t>& bytes) {
  EXPECT_EQ(bytes.size() % proto::kNetIdRecordSize, 0u) << "a torn record";
  std::set<std::string> held;
  const std::vector<proto::NetIdRecord> records = Records(bytes);
  for (std::size_t k = 0; k < records.size(); ++k) {
    ASSERT_EQ(records[k].userId, static_cast<std::int32_t>(k)) << "misaligned at record " << k;
    std::string name = records[k].netId;
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (!name.empty()) {
      EXPECT_TRUE(held.insert(name).second) << name << " is held twice";
    }
  }
}

std::string NetIdOf(const std::vector<std::uint8_t>& bytes, std::int32_t userId) {
  const std::vector<proto::NetIdRecord> records = Records(bytes);
  return static_cast<std::size_t>(userId) < records.size() ? records[userId].netId : "<none>";
}

// Kills the work at system call 1, 2, ... until it finishes; `prepare` puts
// the disk back before each run and `check` reads it after each.
void KillEverywhere(const std::function<void()>& prepare, const std::function<void()>& setup,
                    const std::function<void()>& operation,
                    const std::function<void(KillEnding)>& check) {
  for (int point = 1;; ++point) {
    SCOPED_TRACE("killed at system call " + std::to_string(point));
    prepare();
    const KillEnding ending = testing::KillOperationAt(point, setup, operation);
    if (ending == KillEnding::Untraceable) GTEST_SKIP() << "this machine does not let a test trace";
    ASSERT_NE(ending, KillEnding::Failed) << "the host failed by itself";
    check(ending);
    if (::testing::Test::HasFailure()) return;
    if (ending == KillEnding::Finished) {
      EXPECT_GT(point, 5) << "the work makes system calls to be killed in";
      return;
    }
  }
}

class RegisterCrashTest : public ::testing::Test {
 protected:
  std::string RegisterPath() const { return site_.Path("netid.dat"); }
  std::string TemporaryPath() const { return site_.Path("netid.dat.new"); }
  std::string LogPath() const { return site_.Path("netid.log"); }

  ServerSite site_;
};

TEST_F(RegisterCrashTest, NetIdChangeKilledAtAnySystemCall) {
  site_.host().AddUser({.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "carl"});
  const std::string line = "Ann Lee (Tavrin ID = 7) changed NetId from carl to dave\r\n";
  std::vector<std::uint8_t> before;
  std::uint32_t s = 0;
  KillEverywhere(
      [&] {
        site_.WriteRegister(50, {{3, "BOB"}, {7, "carl"}, {49, "zed"}});
        before = ReadBytes(RegisterPath());
        std::filesystem::remove(LogPath());
      },
      [&] {
        s = site_.Start(7);
        site_.Send(s, Code(Command::Register));
        site_.Send(s, Code(Command::NetId));
      },
      [&] { site_.Send(s, Code(Command::ChangeNetId), 4, "dave"); },
      [&](KillEnding ending) {
        const std::vector<std::uint8_t> after = ReadBytes(RegisterPath());
        ASSERT_EQ(after.size(), before.size());
        ExpectWholeAndAligned(after);
        std::vector<std::uint8_t> others = after;
        std::copy_n(before.begin() + 7 * 26, 26, others.begin() + 7 * 26);
        EXPECT_EQ(others, before) << "only the caller's record may change";
        const std::string held = NetIdOf(after, 7);
        EXPECT_TRUE(held == "carl" || held == "dave") << held;
        const std::string log = ReadText(LogPath());
        EXPECT_TRUE(log.empty() || log == line) << "whole lines only: " << log;
        if (!log.empty()) {
          EXPECT_EQ(held, "dave") << "a logged change is in the register";
        }
        if (ending == KillEnding::Finished) {
          EXPECT_EQ(log, line);
        }

        // A new session finds the register whole and free.
        const std::uint32_t fresh = site_.Start(7);
        const std::vector<SentPacket> ready = site_.Send(fresh, Code(Command::Register));
        ASSERT_EQ(ready.size(), 1u);
        EXPECT_EQ(ready[0].length(), 3u);
        EXPECT_EQ(site_.Send(fresh, Code(Command::NetId)).at(0).text(), "carl")
            << "the host, which the kill left unchanged, is the authority";
        EXPECT_EQ(NetIdOf(ReadBytes(RegisterPath()), 7), "carl");
        EXPECT_EQ(site_.Send(fresh, Code(Command::ChangeNetId), 4, "dave").at(0).value(), 1);
        site_.host().Destroy(fresh);
        site_.host().User(7)->netId = "carl";
      });
}

TEST_F(RegisterCrashTest, RebuildKilledAtAnySystemCall) {
  constexpr std::int32_t kUsers = 3000;  // three blocks of records
  std::vector<std::string> netIds(kUsers);
  for (std::int32_t id = 0; id < kUsers; ++id) {
    if (id % 3 == 0) netIds[id] = "user" + std::to_string(id);
    site_.host().AddUser({.id = id, .netId = netIds[id]});
  }
  const std::vector<std::uint8_t> whole = testing::RegisterBytes(netIds);
  std::uint32_t s = 0;
  bool sawNone = false;
  KillEverywhere(
      [&] {
        std::filesystem::remove(RegisterPath());
        std::filesystem::remove(TemporaryPath());
      },
      [&] { s = site_.Start(1); },
      [&] {
        site_.Send(s, Code(Command::Register));
        site_.RunSteps(s);
      },
      [&](KillEnding ending) {
        if (Exists(RegisterPath())) {
          EXPECT_EQ(ReadBytes(RegisterPath()), whole) << "a register in place is whole";
        } else {
          EXPECT_NE(ending, KillEnding::Finished);
          if (!sawNone) {  // once: the delivery asks to try later, no bounce
            EXPECT_EQ(site_.DeliverMail("user300", kMessage), 75);
            sawNone = true;
          }
          const std::uint32_t next = site_.Start(2);
          site_.Send(next, Code(Command::Register));
          EXPECT_EQ(site_.RunSteps(next).back().code(), Code(Command::Register));
          EXPECT_EQ(ReadBytes(RegisterPath()), whole) << "the next caller rebuilds it whole";
          site_.host().Destroy(next);
        }
        EXPECT_FALSE(Exists(TemporaryPath())) << "no leftover beside a register in place";
      });
  EXPECT_TRUE(sawNone) << "some kill fell before the register was in place";
}

// --- Two processes at once ---

// Runs `work` in a forked child that first waits for the start signal on
// `start`; what it returns goes back through a pipe.
struct Child {
  pid_t pid = -1;
  int output = -1;
};

Child Fork(int start, const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    char go;
    if (start >= 0 && read(start, &go, 1) != 1) _exit(3);
    const std::string result = work();
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t n = write(pipeEnds[1], result.data() + done, result.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  return {pid, pipeEnds[0]};
}

// What the child sent; empty with *exitCode -1 when it did not end well.
std::string Collect(const Child& child, int* exitCode) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(child.output, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(child.output);
  int status = 0;
  waitpid(child.pid, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

TEST_F(RegisterCrashTest, TwoProcessesChangingNetIdsAtOnceLoseNothing) {
  constexpr int kNames = 150;
  constexpr std::int32_t kFirst[] = {50, 220};        // each process's callers
  constexpr std::int32_t kExtender[] = {1500, 2500};  // past the register's end
  site_.WriteRegister(400);
  for (const std::int32_t first : kFirst) {
    for (int i = 0; i < kNames; ++i) site_.host().AddUser({.id = first + i});
  }
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<Child> children;
  for (int p = 0; p < 2; ++p) {
    children.push_back(Fork(start[0], [&, p] {
      const std::uint32_t extender = site_.Start(kExtender[p]);
      std::vector<std::uint32_t> callers;
      for (int i = 0; i < kNames; ++i) callers.push_back(site_.Start(kFirst[p] + i));
      std::string won;
      // A register busy with the other's extension is asked again at the
      // next step, as the host steps a waiting session.
      std::vector<SentPacket> ready = site_.Send(extender, Code(Command::Register));
      for (int step = 0;
           step < 100000 && (ready.empty() || ready.back().code() != Code(Command::Register));
           ++step) {
        site_.host().Process(extender);
        ready = site_.host().TakePackets(extender);
      }
      for (int i = 0; i < kNames; ++i) {
        const std::string name = "racer" + std::to_string(i);
        const auto answer = site_.Send(callers[i], Code(Command::ChangeNetId), 0, name);
        won += answer.size() == 1 && answer[0].value() == 1 ? '1' : '0';
      }
      return won;
    }));
  }
  close(start[0]);
  ASSERT_EQ(write(start[1], "gg", 2), 2);
  close(start[1]);
  std::string won[2];
  for (int p = 0; p < 2; ++p) {
    int exitCode = 0;
    won[p] = Collect(children[p], &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(won[p].size(), static_cast<std::size_t>(kNames));
  }

  const std::vector<std::uint8_t> after = ReadBytes(RegisterPath());
  ExpectWholeAndAligned(after);
  EXPECT_EQ(after.size(), 3400u * proto::kNetIdRecordSize) << "extended to reach id 2500, once";
  std::multiset<std::string> logged;
  const std::string log = ReadText(LogPath());
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a torn log line";
    const std::string entry = log.substr(at, end - at);
    logged.insert(entry.substr(entry.rfind(' ') + 1));
    at = end + 2;
  }
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE("racer" + std::to_string(i));
    EXPECT_EQ((won[0][i] == '1') + (won[1][i] == '1'), 1) << "won exactly once";
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(NetIdOf(after, kFirst[p] + i), won[p][i] == '1' ? "racer" + std::to_string(i) : "");
    }
    EXPECT_EQ(logged.count("racer" + std::to_string(i)), 1u);
  }
  EXPECT_EQ(logged.size(), static_cast<std::size_t>(kNames));
}

// --- Full disks and read-only trees ---

// What a writer did in a child: its answers and the host's log lines.
struct Outcome {
  int exitCode = -1;
  std::string text;
  bool Logged(const std::string& part) const { return text.find(part) != std::string::npos; }
};

std::string LogLines(ServerSite& site) {
  std::string text;
  for (const std::string& line : site.host().log()) text += line + "\n";
  return text;
}

// Runs `work` in a child whose files may not grow past `limit` bytes.
Outcome WithFileSizeLimit(rlim_t limit, const std::function<std::string()>& work) {
  const Child child = Fork(-1, [&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
    const rlimit fsize{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(5);
    return work();
  });
  Outcome outcome;
  outcome.text = Collect(child, &outcome.exitCode);
  return outcome;
}

constexpr int kNoMount = 6;

// A user and mount namespace of its own, in which this process is root as
// the owner of the files it made; false when the machine does not allow it.
bool EnterOwnNamespaces() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  const auto put = [](const char* path, const std::string& text) {
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
  };
  return put("/proc/self/setgroups", "deny") &&
         put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// Runs `work` in a child that sees `tree` mounted read-only; exit code
// kNoMount when this machine does not let the test mount.
Outcome WithReadOnlyTree(const std::string& tree, const std::function<std::string()>& work) {
  const Child child = Fork(-1, [&] {
    if (unshare(CLONE_NEWNS) != 0 && !EnterOwnNamespaces()) _exit(kNoMount);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(tree.c_str(), tree.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, tree.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      _exit(kNoMount);
    }
    return work();
  });
  Outcome outcome;
  outcome.text = Collect(child, &outcome.exitCode);
  return outcome;
}

TEST_F(RegisterCrashTest, RebuildOnAFullDiskLeavesNoRegisterAndSaysSo) {
  for (std::int32_t id = 0; id < 3000; id += 7)
    site_.host().AddUser({.id = id, .netId = "n" + std::to_string(id)});
  const Outcome outcome = WithFileSizeLimit(1500 * proto::kNetIdRecordSize, [&] {
    const std::uint32_t s = site_.Start(1);
    site_.Send(s, Code(Command::Register));
    const std::vector<SentPacket> walk = site_.RunSteps(s);
    return std::string(walk.back().code() == Code(Command::Register) ? "answered\n" : "") +
           LogLines(site_);
  });
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(outcome.Logged("answered")) << "the opening goes on";
  EXPECT_TRUE(outcome.Logged("netid.dat: could not write the rebuilt register")) << outcome.text;
  EXPECT_TRUE(outcome.Logged("(File too large)")) << outcome.text;
  EXPECT_TRUE(outcome.Logged("netid.dat: the register is not rebuilt")) << outcome.text;
  EXPECT_FALSE(Exists(RegisterPath())) << "no short register in place";
  EXPECT_FALSE(Exists(TemporaryPath()));
}

TEST_F(RegisterCrashTest, NetIdChangeWhoseLogLineDoesNotFitChangesNothing) {
  site_.host().AddUser({.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "carl"});
  site_.WriteRegister(50, {{7, "carl"}});
  const std::string oldLog(2000, 'x');  // past the register's 1300 bytes
  testing::WriteText(LogPath(), oldLog);
  const std::vector<std::uint8_t> before = ReadBytes(RegisterPath());
  const Outcome outcome = WithFileSizeLimit(oldLog.size() + 10, [&] {  // a piece of a line fits
    const std::uint32_t s = site_.Start(7);
    site_.Send(s, Code(Command::NetId));
    const auto answer = site_.Send(s, Code(Command::ChangeNetId), 4, "dave");
    return "answer " + std::to_string(answer.at(0).value()) + " host " +
           site_.host().User(7)->netId + "\n" + LogLines(site_);
  });
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(outcome.Logged("answer 0 host carl")) << outcome.text;
  EXPECT_TRUE(outcome.Logged("netid.dat: could not log the NetID change in")) << outcome.text;
  EXPECT_EQ(ReadBytes(RegisterPath()), before);
  EXPECT_EQ(ReadText(LogPath()), oldLog) << "no piece of a line";
}

TEST_F(RegisterCrashTest, ExtensionOnAFullDiskKeepsTheRegisterAsItWas) {
  site_.WriteRegister(1000);
  const std::vector<std::uint8_t> before = ReadBytes(RegisterPath());
  const Outcome outcome = WithFileSizeLimit(1300 * proto::kNetIdRecordSize, [&] {
    const std::uint32_t s = site_.Start(1500);
    const std::vector<SentPacket> answer = site_.Send(s, Code(Command::Register));
    return std::string(answer.back().code() == Code(Command::Register) ? "answered\n" : "") +
           LogLines(site_);
  });
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(outcome.Logged("answered"));
  EXPECT_TRUE(outcome.Logged("netid.dat: could not extend the register (File too large)"))
      << outcome.text;
  EXPECT_EQ(ReadBytes(RegisterPath()), before);
}

TEST_F(RegisterCrashTest, WritersInAReadOnlyTreeRefuseAndSaySo) {
  site_.host().AddUser({.id = 0, .netId = "sysop"});
  site_.host().AddUser({.id = 7, .netId = "carl"});
  struct Case {
    const char* name;
    bool withRegister;
    const char* logged;
  };
  const Case cases[] = {
      {"rebuild", false, "netid.dat: could not create the register"},
      {"change", true, "netid.dat: could not open the register"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(RegisterPath());
    if (c.withRegister) site_.WriteRegister(20, {{7, "carl"}});
    const std::vector<std::uint8_t> before = ReadBytes(RegisterPath());
    const Outcome outcome = WithReadOnlyTree(site_.root(), [&] {
      const std::uint32_t s = site_.Start(7);
      site_.Send(s, Code(Command::Register));
      const std::vector<SentPacket> opened = site_.RunSteps(s);
      const auto changed = site_.Send(s, Code(Command::ChangeNetId), 4, "dave");
      return "change " + std::to_string(changed.at(0).value()) + "\n" + LogLines(site_);
    });
    if (outcome.exitCode == kNoMount) GTEST_SKIP() << "this machine does not let a test mount";
    ASSERT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.Logged("change 0")) << outcome.text;
    EXPECT_TRUE(outcome.Logged(c.logged)) << outcome.text;
    EXPECT_TRUE(outcome.Logged("(Read-only file system)")) << outcome.text;
    EXPECT_EQ(ReadBytes(RegisterPath()), before);
    EXPECT_FALSE(Exists(TemporaryPath()));
  }
}

}  // namespace
}  // namespace zeb
