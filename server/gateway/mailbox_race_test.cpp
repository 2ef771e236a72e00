// Two sessions of one caller fetching one folder at once, each in its own
// process with its own server host over the same site and the real server
// module, asking for the same names in the same order: every message is
// handed whole to exactly one of them and charged exactly once; the other
// gets no answer, as for a file that is not there.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "proto/commands.h"
#include "server/gateway/mailbox_export.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::ServerSite;

constexpr std::int32_t kCaller = 42;
constexpr int kMessages = 300;
constexpr std::int32_t kBalance = 1'000'000;

std::string Name(int k) {
  char name[16];
  std::snprintf(name, sizeof name, "R%07d.001", k);
  return name;
}

// 1000 to 2999 bytes: a charge of 1 or 2 at MailCost 1.
std::string Message(int k) {
  return std::string(1000 + static_cast<std::size_t>(k * 37 % 2000), static_cast<char>('a' + k % 26));
}

// A fetching session in a child: waits for `go` to close, fetches every
// name, and writes to `results` one line per message it got whole, "BAD"
// for one it got otherwise, and last "charged N".
[[noreturn]] void FetchEvery(ServerSite& site, int (&go)[2], const std::string& results) {
  site.host().User(kCaller)->balance = kBalance;
  const std::uint32_t session = site.Start(kCaller);
  close(go[1]);
  char byte;
  while (read(go[0], &byte, 1) > 0) {
  }
  std::ostringstream out;
  for (int k = 0; k < kMessages; ++k) {
    const std::vector<zeb::testing::SentPacket> answer =
        site.Send(session, Code(Command::FetchMail), 1, Name(k));
    if (answer.empty()) continue;
    const bool whole = answer.front().code() == Code(Command::MailBegin) &&
                       answer.back().code() == Code(Command::MailEnd) &&
                       answer.back().value() == 1 &&
                       zeb::testing::JoinData(answer, Code(Command::MailData)) == Message(k);
    out << (whole ? Name(k) : "BAD " + Name(k)) << "\n";
  }
  out << "charged " << kBalance - site.host().User(kCaller)->balance << "\n";
  zeb::testing::WriteText(results, out.str());
  _exit(0);
}

struct Fetched {
  std::vector<std::string> names;
  std::int64_t charged = -1;
};

Fetched ReadResults(const std::string& path) {
  Fetched fetched;
  std::istringstream in(zeb::testing::ReadText(path));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("charged ", 0) == 0) {
      fetched.charged = std::stoll(line.substr(8));
    } else {
      fetched.names.push_back(line);
    }
  }
  return fetched;
}

TEST(MailboxRace, TwoSessionsOfOneCallerHandAndChargeEachMessageOnce) {
  ServerSite site;
  zeb::testing::TempDir results;
  site.SetSetting("MailCost", "1");
  std::map<std::string, std::int32_t> chargeOf;
  for (int k = 0; k < kMessages; ++k) {
    site.Deliver(kCaller, Name(k).substr(0, 8), Message(k));
    chargeOf[Name(k)] = MessageCharge(1, static_cast<std::int64_t>(Message(k).size()));
  }
  const std::uint32_t first = site.Start(kCaller);
  ASSERT_EQ(zeb::testing::JoinData(site.Send(first, Code(Command::FolderRequest)),
                                   Code(Command::FolderData))
                .size(),
            kMessages * 150u);
  site.host().Destroy(first);

  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int c = 0; c < 2; ++c) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) FetchEvery(site, go, results / ("fetcher" + std::to_string(c)));
    children.push_back(child);
  }
  close(go[0]);
  close(go[1]);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::map<std::string, int> handed;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE("session " + std::to_string(c));
    const Fetched fetched = ReadResults(results / ("fetcher" + std::to_string(c)));
    std::int64_t due = 0;
    for (const std::string& name : fetched.names) {
      EXPECT_EQ(chargeOf.count(name), 1u) << "got " << name;
      ++handed[name];
      due += chargeOf[name];
    }
    EXPECT_EQ(fetched.charged, due) << "charged for what this session got, and only that";
  }
  EXPECT_EQ(handed.size(), static_cast<std::size_t>(kMessages)) << "every message was handed";
  for (const auto& [name, times] : handed) EXPECT_EQ(times, 1) << name;
  EXPECT_TRUE(std::filesystem::is_empty(site.MailDir()));
}

}  // namespace
}  // namespace zeb::server
