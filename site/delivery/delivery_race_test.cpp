// Deliveries racing the caller's folder requests, in separate processes,
// through the real programs on a real site: a child runs the built
// zebdeliver again and again for one caller (a few at a time) while the
// parent, a server host with the real server module, asks for that caller's
// folder over and over. Whatever the
// interleaving, every delivered message must reach the caller in exactly
// one folder answer: none lost in an index being emptied, none sent twice.
// And sixteen deliveries at once while the caller's session streams and
// empties his folder, fetching every message it is told of: each message is
// fetched exactly once, under the record that names it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "proto/commands.h"
#include "proto/folder_record.h"
#include "site/delivery/testing/delivery_site.h"
#include "tests/support/server_site.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using proto::Code;
using proto::Command;

constexpr std::int32_t kCaller = 42;
constexpr int kDeliveries = 200;
constexpr int kWorkers = 4;

std::string Message(int i) {
  return "From: Racer <racer@example.org>\r\nSubject: message " + std::to_string(i) +
         "\r\n\r\nbody " + std::to_string(i) + "\r\n";
}

std::string Summary(int i) {
  return " Racer  message " + std::to_string(i);
}

// Runs deliveries first..kDeliveries-1 in steps of kWorkers; the exit
// status counts the failed ones.
[[noreturn]] void DeliverEvery(const zeb::testing::TempDir& inputs, int first) {
  int failed = 0;
  for (int i = first; i < kDeliveries; i += kWorkers) {
    const std::string n = std::to_string(i);
    const zeb::testing::ProgramRun run = zeb::testing::RunProgram(
        ZEB_DELIVER_PROGRAM, {"zeb00042@mybbs.example"}, inputs / ("in" + n), inputs / ("err" + n));
    if (run.exitCode != 0) ++failed;
  }
  _exit(failed > 100 ? 100 : failed);
}

// Runs every delivery, kWorkers at a time, so deliveries race each other as
// well as the folder requests; exits 0 when all of them succeeded.
[[noreturn]] void DeliverAll(const zeb::testing::TempDir& inputs) {
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) {
    const pid_t worker = fork();
    if (worker == 0) DeliverEvery(inputs, w);
    workers.push_back(worker);
  }
  bool allDelivered = true;
  for (const pid_t worker : workers) {
    int status = 0;
    allDelivered = worker > 0 && waitpid(worker, &status, 0) == worker && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0 && allDelivered;
  }
  _exit(allDelivered ? 0 : 1);
}

// One folder request: the FolderData bytes of a well-formed answer.
std::string RequestFolder(zeb::testing::ServerSite& site, std::uint32_t session) {
  const auto packets = site.Send(session, Code(Command::FolderRequest));
  const std::vector<std::uint16_t> codes = zeb::testing::Codes(packets);
  EXPECT_GE(codes.size(), 2u);
  if (codes.size() < 2) return {};
  EXPECT_EQ(codes.front(), Code(Command::FolderBegin));
  EXPECT_EQ(codes.back(), Code(Command::FolderEnd));
  for (std::size_t k = 1; k + 1 < codes.size(); ++k) {
    EXPECT_EQ(codes[k], Code(Command::FolderData)) << "packet " << k;
  }
  return zeb::testing::JoinData(packets, Code(Command::FolderData));
}

std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(DeliveryRace, EveryDeliveredRecordReachesTheCallerExactlyOnce) {
  zeb::testing::ServerSite site;
  zeb::testing::TempDir inputs;
  for (int i = 0; i < kDeliveries; ++i) {
    zeb::testing::WriteText(inputs / ("in" + std::to_string(i)), Message(i));
  }
  const std::uint32_t session = site.Start(kCaller);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) DeliverAll(inputs);

  std::string received;
  int answersWithRecords = 0;
  int status = 0;
  for (bool done = false; !done;) {
    done = waitpid(child, &status, WNOHANG) == child;  // then this is the last request
    const std::string data = RequestFolder(site, session);
    if (!data.empty()) ++answersWithRecords;
    received += data;
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // let a waiting delivery in
  }
  site.host().Destroy(session);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "deliveries failed";
  ::testing::Test::RecordProperty("answersWithRecords", answersWithRecords);

  ASSERT_EQ(received.size() % proto::kFolderRecordSize, 0u);
  std::map<std::string, int> timesReceived;
  for (std::size_t offset = 0; offset < received.size(); offset += proto::kFolderRecordSize) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(received.data() + offset);
    const std::span<const std::uint8_t, proto::kFolderRecordSize> record(bytes,
                                                                         proto::kFolderRecordSize);
    const std::string name = proto::RecordMessageNameOf(record);
    ++timesReceived[name];
    // The record names the file that holds its own message.
    const std::string message = zeb::testing::ReadText(site.MailDir() + "/" + name);
    const std::string entry = proto::RecordEntryOf(record);
    ASSERT_FALSE(message.empty()) << name;
    const std::string n = message.substr(message.rfind("body ") + 5);
    EXPECT_EQ(entry, "N" + Summary(std::stoi(n))) << name;
  }
  std::set<std::string> names;
  for (const auto& [name, times] : timesReceived) {
    EXPECT_EQ(times, 1) << name << " received " << times << " times";
    names.insert(name);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kDeliveries));
  EXPECT_EQ(FilesIn(site.MailDir()), names);
  EXPECT_EQ(zeb::testing::ReadBytes(site.IndexPath(kCaller)).size(), 0u);
}

// One delivery per child, all started together once `go` is closed; the
// children's pids.
std::vector<pid_t> StartDeliveries(const zeb::testing::TempDir& inputs, int count, int (&go)[2]) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      close(go[1]);
      char byte;
      while (read(go[0], &byte, 1) > 0) {
      }
      const std::string n = std::to_string(i);
      _exit(zeb::testing::RunProgram(ZEB_DELIVER_PROGRAM, {"zeb00042@mybbs.example"},
                                     inputs / ("in" + n), inputs / ("err" + n))
                .exitCode);
    }
    children.push_back(child);
  }
  return children;
}

TEST(DeliveryRace, SixteenDeliveriesWhileTheCallerFetchesHisWholeFolder) {
  constexpr int kAtOnce = 16;
  zeb::testing::ServerSite site;
  zeb::testing::TempDir inputs;
  for (int i = 0; i < kAtOnce; ++i) {
    zeb::testing::WriteText(inputs / ("in" + std::to_string(i)), Message(i));
  }
  const std::uint32_t session = site.Start(kCaller);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children = StartDeliveries(inputs, kAtOnce, go);
  close(go[0]);
  close(go[1]);

  std::map<int, int> timesFetched;  // message number → fetches
  std::size_t records = 0;
  int answersWithRecords = 0;
  int failedDeliveries = 0;
  for (bool done = false; !done;) {
    for (auto child = children.begin(); child != children.end();) {
      int status = 0;
      if (waitpid(*child, &status, WNOHANG) != *child) {
        ++child;
        continue;
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failedDeliveries;
      child = children.erase(child);
    }
    done = children.empty();  // then this is the last round
    const std::string data = RequestFolder(site, session);
    ASSERT_EQ(data.size() % proto::kFolderRecordSize, 0u) << "whole records only";
    if (!data.empty()) ++answersWithRecords;
    for (std::size_t at = 0; at < data.size(); at += proto::kFolderRecordSize, ++records) {
      const std::span<const std::uint8_t, proto::kFolderRecordSize> record(
          reinterpret_cast<const std::uint8_t*>(data.data() + at), proto::kFolderRecordSize);
      const std::string name = proto::RecordMessageNameOf(record);
      const auto answer = site.Send(session, Code(Command::FetchMail), 1, name);
      const std::string message = zeb::testing::JoinData(answer, Code(Command::MailData));
      ASSERT_NE(message.find("body "), std::string::npos) << name << " was not fetched";
      const int n = std::stoi(message.substr(message.rfind("body ") + 5));
      EXPECT_EQ(proto::RecordEntryOf(record), "N" + Summary(n)) << name;
      EXPECT_EQ(message, Message(n)) << name;
      ++timesFetched[n];
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // let a waiting delivery in
  }
  site.host().Destroy(session);
  ::testing::Test::RecordProperty("answersWithRecords", answersWithRecords);
  EXPECT_EQ(failedDeliveries, 0);
  EXPECT_EQ(records, static_cast<std::size_t>(kAtOnce));
  EXPECT_EQ(timesFetched.size(), static_cast<std::size_t>(kAtOnce));
  for (const auto& [n, times] : timesFetched) EXPECT_EQ(times, 1) << "message " << n;
  EXPECT_TRUE(FilesIn(site.MailDir()).empty()) << "every fetched message is gone";
  EXPECT_EQ(zeb::testing::ReadBytes(site.IndexPath(kCaller)).size(), 0u);
}

}  // namespace
}  // namespace zeb::site
