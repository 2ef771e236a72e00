// A posting cut short and a posting on a full disk, through the built
// zebserv.dll in a forked host:
//
// - The host is killed (SIGKILL) as it enters each system call of PostEnd in
//   turn, with a job already waiting at the counter's second number. After
//   every kill, and again after the next session start has tidied what the
//   kill left, every command file in spool\c is a whole job that the
//   transport's own reader takes, with its whole message; the waiting job
//   and every job written before the kill are as they were (no number taken
//   twice); spool\c holds nothing but command files.
// - With the host's file size limited (RLIMIT_FSIZE, what a full disk does to
//   a write), with a full tmpfs as the spool's outgoing directory and with a
//   read-only spool (both in a mount namespace of the host's own, where the
//   machine lets a test mount), a posting is refused with its reason and a
//   log line, and the spool, the counter and the caller's balance are as
//   they were.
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
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "proto/commands.h"
#include "proto/pieces.h"
#include "site/transport/job_reader.h"
#include "tests/support/syscall_kill.h"
#include "tests/support/server_site.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using KillEnding = testing::TracedEnd::How;
using testing::ReadText;
using testing::ServerSite;

constexpr std::int32_t kCaller = 7;
constexpr char kTag[] = "\n\n * ZEB Mail\n";
constexpr std::int32_t kWaitingJob = 4;  // the second number the counter hands out

std::uint16_t LengthOf(const std::string& text) {
  return static_cast<std::uint16_t>(text.size());
}

// A session with a whole posting sent but for its PostEnd.
std::uint32_t FillPosting(ServerSite& site, const std::string& body) {
  const std::uint32_t s = site.Start(kCaller);
  site.Send(s, Code(Command::NetId));
  site.Send(s, Code(Command::PostBegin), 1);
  site.Send(s, Code(Command::PostTo), 0, "Bob <bob@example.org>");
  site.Send(s, Code(Command::PostSubject), 5, "Crash");
  for (std::size_t k = 0; k < proto::BodyPieceCount(body.size()); ++k) {
    const std::string piece(proto::BodyPiece(body, k));
    site.Send(s, Code(Command::PostText), LengthOf(piece), piece);
  }
  return s;
}

std::string Body(int round) {
  return "Posting " + std::to_string(round) + "\n" + std::string(3000, 'b') + "\n";
}

class PostingCrashTest : public ::testing::Test {
 protected:
  PostingCrashTest() {
    site_.host().AddUser(
        {.id = kCaller, .firstName = "Ann", .lastName = "Lee", .netId = "annlee", .balance = 100});
  }

  std::string Spool(const std::string& relative) const { return site_.Path("spool/" + relative); }

  // Every job of spool\c is whole; the jobs known before are unchanged.
  void ExpectWholeJobs(std::map<std::int32_t, std::string>& known) {
    const site::SpoolPaths spool = site::SpoolOf(site_.root());
    for (const std::string& name : testing::FilesIn(Spool("c"))) {
      SCOPED_TRACE("spool/c/" + name);
      ASSERT_TRUE(std::all_of(name.begin(), name.end(), ::isdigit)) << "only command files";
      const std::int32_t job = std::stoi(name) - 2;
      if (job == kWaitingJob) continue;  // its files are checked as they were written
      site::Job read;
      const site::Outcome outcome = site::ReadJob(spool, job, &read);
      EXPECT_TRUE(outcome.ok()) << outcome.reason;
      const std::string data = ReadText(Spool("o/" + std::to_string(job)));
      EXPECT_TRUE(data.ends_with(kTag)) << "the message is whole";
      const auto [at, added] = known.try_emplace(job, data);
      EXPECT_EQ(at->second, data) << "job " << job << " was replaced";
    }
  }

  ServerSite site_;
};

TEST_F(PostingCrashTest, AHostKilledAnywhereInAPostingLeavesNoHalfJobAndTakesNoNumberTwice) {
  // A job waits at the counter's second number.
  testing::WriteText(Spool("o/4"), "waiting data");
  testing::WriteText(Spool("o/5"), "waiting execute");
  testing::WriteText(Spool("c/6"), "waiting command");
  std::map<std::int32_t, std::string> known;
  int killed = 0;
  for (int point = 1;; ++point) {
    SCOPED_TRACE("killed at system call " + std::to_string(point));
    // A whole posting first: a kill before the counter's write makes the
    // next posting move the counter on again, a longer way through PostEnd;
    // after this one each round takes the same way, and the kills walk
    // along it.
    const std::uint32_t warm = FillPosting(site_, "Whole\n");
    ASSERT_EQ(site_.Send(warm, Code(Command::PostEnd)).at(0).value(), 1);
    site_.host().Destroy(warm);
    std::uint32_t s = 0;
    const KillEnding ending = testing::KillOperationAt(
        point, [&] { s = FillPosting(site_, Body(point)); },
        [&] { site_.Send(s, Code(Command::PostEnd)); });
    if (ending == KillEnding::Untraceable) GTEST_SKIP() << "this machine does not let a test trace";
    ASSERT_NE(ending, KillEnding::Failed);
    ExpectWholeJobs(known);
    // The next session start finishes or removes what the kill left.
    site_.host().Destroy(site_.Start(kCaller));
    ExpectWholeJobs(known);
    EXPECT_EQ(ReadText(Spool("o/4")), "waiting data");
    EXPECT_EQ(ReadText(Spool("o/5")), "waiting execute");
    EXPECT_EQ(ReadText(Spool("c/6")), "waiting command");
    for (const std::string& name : testing::FilesIn(Spool("o"))) {
      EXPECT_TRUE(std::all_of(name.begin(), name.end(), ::isdigit)) << "left over: " << name;
    }
    EXPECT_TRUE(testing::FilesIn(site_.Path("temp")).empty());
    if (ending == KillEnding::Finished) break;
    ++killed;
  }
  EXPECT_GT(killed, 20) << "PostEnd is killed at each of its system calls";
  const std::vector<std::string>& log = site_.host().log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.find("is now in the spool") != std::string::npos;
                          }))
      << "a kill between the flush of spool\\o and the move into spool\\c, finished by the "
         "next session start";
  EXPECT_EQ(known.count(kWaitingJob), 0u);
  EXPECT_FALSE(known.empty()) << "the postings that got far enough are in the spool";
}

struct FullDiskAnswer {
  int value = -1;  // -2: the disk could not be made full or read-only here
  char reason[32] = {};
  char log[200] = {};
  std::int32_t balance = 0;
  char spool[200] = {};  // the spool's names as the host saw them afterwards
};

// What a host's disk is made, in the forked host, before its PostEnd; false
// when this machine does not let a test do it.
using DiskTrouble = std::function<bool(ServerSite& site)>;

// The files may grow to `limit` bytes at most, as a full disk makes writes fail.
DiskTrouble FileSizeLimit(rlim_t limit) {
  return [limit](ServerSite&) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const rlimit fileSize{limit, limit};
    return setrlimit(RLIMIT_FSIZE, &fileSize) == 0;
  };
}

// The spool's outgoing directory a full tmpfs of its own (a mount namespace
// of the host's own, as root).
bool FullTmpfs(ServerSite& site) {
  const std::string outgoing = site.Path("spool/o");
  if (unshare(CLONE_NEWNS) != 0 || mount("", "/", nullptr, MS_PRIVATE | MS_REC, nullptr) != 0 ||
      mount("tmpfs", outgoing.c_str(), "tmpfs", 0, "size=8k") != 0) {
    return false;
  }
  testing::WriteText(outgoing + "/filler", std::string(6000, 'f'));
  return true;
}

// The whole spool read-only (a read-only bind mount in a namespace of its own).
bool ReadOnlySpool(ServerSite& site) {
  const std::string spool = site.Path("spool");
  return unshare(CLONE_NEWNS) == 0 && mount("", "/", nullptr, MS_PRIVATE | MS_REC, nullptr) == 0 &&
         mount(spool.c_str(), spool.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         mount(nullptr, spool.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

std::string SpoolNames(ServerSite& site) {
  std::string names;
  for (const char* directory : {"o", "c"}) {
    for (const std::string& name : testing::FilesIn(site.Path(std::string("spool/") + directory))) {
      names += std::string(directory) + "/" + name + " ";
    }
  }
  return names;
}

// Posts in a forked host whose disk `trouble` has made full or read-only.
FullDiskAnswer PostOnATroubledDisk(ServerSite& site, const DiskTrouble& trouble,
                                   std::size_t attachmentSize) {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  if (child == 0) {
    FullDiskAnswer out;
    const std::uint32_t s = FillPosting(site, Body(0));
    if (attachmentSize > 0) {
      site.Send(s, Code(Command::AttachBegin), 9, "notes.txt");
      const std::string line(76, 'Q');
      for (std::size_t n = 0; n < attachmentSize; n += line.size() + 1) {
        site.Send(s, Code(Command::AttachData), 77, line + "\n");
      }
    }
    if (!trouble(site)) {
      out.value = -2;
    } else {
      const std::vector<testing::SentPacket> answer = site.Send(s, Code(Command::PostEnd));
      if (answer.size() == 1) {
        out.value = answer[0].value();
        if (answer[0].length() > 5) CopyText(out.reason, answer[0].text());
      }
      const std::vector<std::string>& log = site.host().log();
      const auto first = std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("could not") != std::string::npos;
      });
      if (first != log.end()) CopyText(out.log, *first);
      out.balance = site.host().User(kCaller)->balance;
      CopyText(out.spool, SpoolNames(site));
    }
    write(pipeEnds[1], &out, sizeof out);
    _exit(0);
  }
  close(pipeEnds[1]);
  FullDiskAnswer answer;
  EXPECT_EQ(read(pipeEnds[0], &answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return answer;
}

TEST_F(PostingCrashTest, AFullOrReadOnlyDiskRefusesThePostingWithItsReasonAndKeepsTheOldState) {
  site_.SetSetting("NewsCost", "3");
  struct Case {
    const char* what;
    DiskTrouble trouble;
    std::size_t attachment;
    const char* log;     // how the log line starts
    const char* reason;  // what it holds
    const char* spool;   // the spool as the host saw it afterwards
  };
  const Case cases[] = {
      {"the data file past the file size limit", FileSizeLimit(2048), 0,
       "ZEB Mail: could not write ", "File too large", ""},
      {"the attachment's file past the file size limit", FileSizeLimit(16 * 1024), 48 * 1024,
       "ZEB Mail: could not write the attachment", "File too large", ""},
      {"a full tmpfs", FullTmpfs, 0, "ZEB Mail: could not write ", "No space left on device",
       "o/filler "},
      {"a read-only spool", ReadOnlySpool, 0, "ZEB Mail: could not write ", "Read-only file system",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string settings = ReadText(site_.SettingsPath());
    const std::vector<std::string> outgoing = testing::FilesIn(Spool("o"));
    const std::vector<std::string> commands = testing::FilesIn(Spool("c"));
    const FullDiskAnswer answer = PostOnATroubledDisk(site_, c.trouble, c.attachment);
    if (answer.value == -2) {
      std::printf("[ SKIPPED  ] %s: this machine does not let the test mount\n", c.what);
      continue;
    }
    EXPECT_EQ(answer.value, 0);
    EXPECT_STREQ(answer.reason, "spool");
    EXPECT_TRUE(std::string(answer.log).starts_with(c.log)) << answer.log;
    EXPECT_NE(std::string(answer.log).find(c.reason), std::string::npos) << answer.log;
    EXPECT_EQ(answer.balance, 100) << "nothing charged";
    EXPECT_STREQ(answer.spool, c.spool) << "nothing of the posting is left in the spool";
    EXPECT_EQ(testing::FilesIn(Spool("o")), outgoing);
    EXPECT_EQ(testing::FilesIn(Spool("c")), commands);
    EXPECT_EQ(ReadText(site_.SettingsPath()), settings) << "the counter does not move";
    EXPECT_TRUE(testing::FilesIn(site_.Path("temp")).empty());
  }
}

}  // namespace
}  // namespace zeb
