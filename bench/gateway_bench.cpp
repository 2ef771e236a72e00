// gateway_bench: the server module's work on the site's disk, in-process
// through the server test host on a temporary site, each figure beside a
// general-purpose program doing the same job on this machine where there is
// one (peers.h), as the median of three runs (ZEB_BENCH_RUNS):
//
//   fetch + delete      1000 messages of 10 KB and of 1 KB, one FetchMail
//                       each after one FolderRequest; beside Dovecot's POP3
//                       server fetched with RETR + DELE, pipelined
//   one fetch           in a folder whose 32000 names were served, beside
//                       the same fetch in one of 100
//   FolderRequest       a 32000-record index (4.8 MB) streamed and emptied,
//                       with its read and write calls; beside a memcpy of
//                       the bytes into packets and a loopback TCP copy
//   posting             a 10 KB body from PostBegin to PostEnd, its job in
//                       the spool; beside Taylor uux -r queueing the same
//   register rebuild    100 000 user ids, with its read and write calls;
//                       beside sqlite3 writing 100 000 rows and an index in
//                       one transaction
//   idle session        resident memory per session of 1000 that logged in,
//                       listed their folder, fetched one message and posted
//                       10 KB (in a process of its own)
//
//   gateway_bench [WORKLOAD...]   fetch, names, folder, posting, rebuild, idle
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "bench/side_by_side.h"
#include "proto/commands.h"
#include "proto/folder_record.h"
#include "proto/pieces.h"
#include "tests/support/child_process.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using bench::Figure;
using proto::Code;
using proto::Command;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCaller = 42;
constexpr std::int32_t kFolderRecords = 32000;
constexpr std::size_t kPostingBody = 10 * 1024;
constexpr int kPostings = 200;
constexpr std::int32_t kRebuildIds = 100000;
constexpr int kIdleSessions = 1000;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string BaseName(std::int32_t k) {
  char base[16];
  std::snprintf(base, sizeof base, "M%07d", k);
  return base;
}

std::vector<std::uint8_t> FolderIndex(std::int32_t records) {
  std::vector<std::uint8_t> index;
  index.reserve(static_cast<std::size_t>(records) * proto::kFolderRecordSize);
  for (std::int32_t k = 0; k < records; ++k) {
    const auto record =
        proto::MakeFolderRecord(BaseName(k), proto::kStatusNew, "From a@b.org: hello");
    index.insert(index.end(), record.begin(), record.end());
  }
  return index;
}

// A body of CR LF lines of 70 characters, `size` characters in all.
std::string Body(std::size_t size) {
  std::string body;
  while (body.size() < size) {
    body += std::string(70, static_cast<char>('a' + body.size() % 26)) + "\r\n";
  }
  body.resize(size);
  return body;
}

// A folder of `records` names, the first `files` of them with a message
// file, listed once by the caller (the names are served).
void ServeFolder(ServerSite& site, std::uint32_t session, std::int32_t records, std::int32_t files,
                 const std::string& message) {
  for (std::int32_t k = 0; k < files; ++k) {
    zeb::testing::WriteText(site.MailDir() + "/" + BaseName(k) + ".001", message);
  }
  zeb::testing::WriteBytes(site.IndexPath(kCaller), FolderIndex(records));
  site.Send(session, Code(Command::FolderRequest));
}

// Fetches the first `count` messages of the folder, one FetchMail each;
// seconds, or -1 when one was not sent whole.
double FetchEach(ServerSite& site, std::uint32_t session, std::int32_t count, std::size_t size) {
  const auto start = Clock::now();
  for (std::int32_t k = 0; k < count; ++k) {
    const std::string name = BaseName(k) + ".001";
    const std::vector<SentPacket> sent = site.Send(session, Code(Command::FetchMail), 0, name);
    if (sent.size() != 2 + size / proto::kFilePiece + 1) return -1;
  }
  return SecondsSince(start);
}

Figure FetchDelete(std::int32_t messages, std::size_t size) {
  const std::string message = bench::MessageOfSize(size);
  const std::optional<double> seconds = bench::MedianSeconds([&] {
    ServerSite site;
    const std::uint32_t s = site.Start(kCaller);
    ServeFolder(site, s, messages, messages, message);
    const double took = FetchEach(site, s, messages, size);
    site.host().Destroy(s);
    return took;
  });
  return {seconds, seconds ? bench::Rate(messages * size, *seconds) : ""};
}

void BenchFetch() {
  for (const std::size_t size : {std::size_t{10000}, std::size_t{1000}}) {
    const std::string workload = "fetch + delete 1000 x " + std::to_string(size / 1000) + " KB";
    const Figure ours = FetchDelete(1000, size);
    bench::PrintRow(workload, ours, "Dovecot POP3, RETR+DELE pipelined",
                    bench::DovecotFetchDelete(1000, size));
  }
}

// One fetch (of 50, averaged) after `served` names were served.
Figure OneFetchAfter(std::int32_t served) {
  constexpr std::int32_t kFetches = 50;
  const std::string message = bench::MessageOfSize(10000);
  return {bench::MedianSeconds([&] {
    ServerSite site;
    const std::uint32_t s = site.Start(kCaller);
    ServeFolder(site, s, served, kFetches, message);
    const double took = FetchEach(site, s, kFetches, message.size());
    site.host().Destroy(s);
    return took < 0 ? took : took / kFetches;
  })};
}

void BenchNames() {
  bench::PrintRow("one fetch, 32000 names served before", OneFetchAfter(32000),
                  "the same, 100 names served", OneFetchAfter(100));
}

// The index's bytes copied into FolderData packets in memory.
double CopyIntoPackets(const std::vector<std::uint8_t>& index) {
  std::vector<std::vector<std::uint8_t>> packets;
  packets.reserve(index.size() / proto::kFilePiece + 1);
  const auto start = Clock::now();
  for (std::size_t at = 0; at <= index.size(); at += proto::kFilePiece) {
    const std::size_t n = std::min(proto::kFilePiece, index.size() - at);
    std::vector<std::uint8_t>& packet = packets.emplace_back(6 + n);
    std::memcpy(packet.data() + 5, index.data() + at, n);
  }
  return SecondsSince(start);
}

// Read and write system calls since `before`, for a note.
std::string CallsSince(const bench::IoCalls& before) {
  const bench::IoCalls now = bench::IoCallsSoFar();
  return std::to_string(now.reads - before.reads) + " reads, " +
         std::to_string(now.writes - before.writes) + " writes";
}

void BenchFolder() {
  const std::vector<std::uint8_t> index = FolderIndex(kFolderRecords);
  const std::size_t expected = 2 + index.size() / proto::kFilePiece + 1;
  std::string calls;
  const std::optional<double> ours = bench::MedianSeconds([&] {
    ServerSite site;  // every run serves its 32000 names to a caller new to them
    const std::uint32_t s = site.Start(kCaller);
    zeb::testing::WriteBytes(site.IndexPath(kCaller), index);
    const bench::IoCalls before = bench::IoCallsSoFar();
    const auto start = Clock::now();
    const std::vector<SentPacket> packets = site.Send(s, Code(Command::FolderRequest));
    const double took = SecondsSince(start);
    calls = CallsSince(before);
    site.host().Destroy(s);
    return packets.size() == expected ? took : -1.0;
  });
  const Figure figure{ours, bench::Rate(index.size(), ours.value_or(0)) + ", " + calls};
  bench::PrintRow("FolderRequest, 32000 records", figure, "memcpy into packets",
                  {bench::MedianSeconds([&] { return CopyIntoPackets(index); })});
  bench::PrintRow("FolderRequest, 32000 records", figure, "loopback TCP copy",
                  {bench::MedianSeconds([&] { return bench::LoopbackCopySeconds(index.size()); })});
}

// The PostText pieces of a body, as the terminal cuts them.
std::vector<std::string> BodyPieces(const std::string& body) {
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < proto::BodyPieceCount(body.size()); ++k) {
    pieces.emplace_back(proto::BodyPiece(body, k));
  }
  return pieces;
}

// One posting of a 10 KB body; true when it went out.
bool PostOnce(ServerSite& site, std::uint32_t s, const std::vector<std::string>& pieces) {
  site.Send(s, Code(Command::PostBegin), 1);
  site.Send(s, Code(Command::PostTo), 0, "Bob <bob@example.org>");
  site.Send(s, Code(Command::PostSubject), 8, "Benchmark");
  for (const std::string& piece : pieces) {
    site.Send(s, Code(Command::PostText), static_cast<std::uint16_t>(piece.size()), piece);
  }
  const std::vector<SentPacket> answer = site.Send(s, Code(Command::PostEnd));
  return answer.size() == 1 && answer[0].value() == 1;
}

void BenchPosting() {
  const std::vector<std::string> pieces = BodyPieces(Body(kPostingBody));
  const std::optional<double> seconds = bench::MedianSeconds([&] {
    ServerSite site;
    site.host().AddUser({.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "annlee"});
    const std::uint32_t s = site.Start(7);
    site.Send(s, Code(Command::NetId));
    const auto start = Clock::now();
    for (int n = 0; n < kPostings; ++n) {
      if (!PostOnce(site, s, pieces)) return -1.0;
    }
    const double took = SecondsSince(start) / kPostings;
    site.host().Destroy(s);
    return took;
  });
  char note[32];
  std::snprintf(note, sizeof note, "%.0f/s", seconds ? 1 / *seconds : 0.0);
  bench::PrintRow("posting 10 KB (per posting)", {seconds, note}, "Taylor uux -r, same job",
                  bench::UuxQueue(kPostings, kPostingBody));
}

void BenchRebuild() {
  ServerSite site;
  for (std::int32_t id = 0; id < kRebuildIds; ++id) {
    site.host().AddUser({.id = id, .netId = id % 3 == 0 ? "user" + std::to_string(id) : ""});
  }
  const std::string registerPath = site.Path("netid.dat");
  std::string calls;
  const std::optional<double> seconds = bench::MedianSeconds([&] {
    std::filesystem::remove(registerPath);
    const std::uint32_t s = site.Start(1);
    const bench::IoCalls before = bench::IoCallsSoFar();
    const auto start = Clock::now();
    site.Send(s, Code(Command::Register));
    const std::vector<SentPacket> walk = site.RunSteps(s);
    const double took = SecondsSince(start);
    calls = CallsSince(before);
    site.host().Destroy(s);
    const bool whole =
        walk.size() == static_cast<std::size_t>(kRebuildIds) + 1 &&
        std::filesystem::file_size(registerPath) == static_cast<std::uintmax_t>(kRebuildIds) * 26;
    return whole ? took : -1.0;
  });
  bench::PrintRow("register rebuild, 100 000 ids", {seconds, calls}, "sqlite3, 100k rows + index",
                  bench::SqliteRows(kRebuildIds));
}

// Resident memory per session: sessions that went through the opening
// exchange, listed a folder of one message, fetched it and posted 10 KB,
// then idle. Measured in a process that has done nothing else (main runs
// it in a process of its own when other workloads run too), so that the
// memory they freed does not hide what the sessions take.
void BenchIdle() {
  ServerSite site;
  site.WriteRegister(kIdleSessions + 2);
  const std::string message = bench::MessageOfSize(2000);
  const std::vector<std::string> pieces = BodyPieces(Body(kPostingBody));
  std::vector<std::uint32_t> sessions;
  sessions.reserve(kIdleSessions);
  for (std::int32_t id = 1; id <= kIdleSessions; ++id) {
    site.host().AddUser({.id = id, .firstName = "Ann", .lastName = "Lee", .balance = 1000000});
  }
  const long before = bench::ResidentKiB();
  int posted = 0;
  for (std::int32_t id = 1; id <= kIdleSessions; ++id) {
    site.Deliver(id, BaseName(id), message);
    const std::uint32_t s = site.Start(id);
    for (const Command c : {Command::Hello, Command::Register, Command::Domain, Command::NetId,
                            Command::CoSysop, Command::FolderName, Command::FolderRequest}) {
      site.Send(s, Code(c));
    }
    site.Send(s, Code(Command::FetchMail), 0, BaseName(id) + ".001");
    posted += PostOnce(site, s, pieces) ? 1 : 0;
    sessions.push_back(s);
  }
  const long after = bench::ResidentKiB();
  char value[128];
  std::snprintf(
      value, sizeof value, "%.1f KiB resident per session (%d sessions, %d posted 10 KB, %ld KiB)",
      static_cast<double>(after - before) / kIdleSessions, kIdleSessions, posted, after - before);
  bench::PrintValueRow("idle caller session", value);
  for (const std::uint32_t s : sessions) site.host().Destroy(s);
}

}  // namespace
}  // namespace zeb::server

int main(int argc, char** argv) {
  using namespace zeb::server;
  const std::map<std::string, std::function<void()>> workloads = {
      {"fetch", BenchFetch},     {"names", BenchNames},     {"folder", BenchFolder},
      {"posting", BenchPosting}, {"rebuild", BenchRebuild}, {"idle", BenchIdle}};
  std::vector<std::string> chosen(argv + 1, argv + argc);
  if (chosen.empty()) chosen = {"fetch", "names", "folder", "posting", "rebuild", "idle"};
  for (const std::string& name : chosen) {
    const auto found = workloads.find(name);
    if (found == workloads.end()) {
      std::fprintf(stderr, "gateway_bench: no workload %s\n", name.c_str());
      return 2;
    }
    if (name == "idle" && chosen.size() > 1) {
      // A process of its own, whose memory no other workload has touched.
      const zeb::testing::CommandResult idle = zeb::testing::RunCommand("/proc/self/exe", {"idle"});
      std::fputs(idle.out.c_str(), stdout);
      std::fputs(idle.err.c_str(), stderr);
      std::fflush(stdout);
      if (idle.exitCode != 0) return 1;
      continue;
    }
    found->second();
  }
  return 0;
}
