// Benchmarks of the server mail gateway through the built zebserv.dll and
// the server test host, on a real site tree in a temporary directory:
//
//   FolderRequest/32000   one FolderRequest streaming a 32000-record index
//                         (4.8 MB, 20001 FolderData pieces) and emptying it
//   Posting/10KB          one whole posting of a 10 KB body, from PostBegin
//                         to the PostEnd answer, its job spooled (fsync'ed)
//   Rebuild/100000        the register rebuilt over 100000 user ids: the
//                         Register command and every walk step, one per id
//
// The set-up of each round (a fresh index, a removed register) is outside
// the timing. Rates are per second of wall-clock time, since the postings
// wait for the disk. Build with CMAKE_BUILD_TYPE=Release for figures, and
// run build/<dir>/bin/gateway_bench.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "proto/commands.h"
#include "proto/folder_record.h"
#include "proto/pieces.h"
#include "tests/support/server_site.h"

namespace zeb::server {
namespace {

using proto::Code;
using proto::Command;
using zeb::testing::SentPacket;
using zeb::testing::ServerSite;

constexpr std::int32_t kFolderRecords = 32000;
constexpr std::size_t kPostingBody = 10 * 1024;
constexpr std::int32_t kRebuildIds = 100000;

std::vector<std::uint8_t> FolderIndex(std::int32_t records) {
  std::vector<std::uint8_t> index;
  index.reserve(static_cast<std::size_t>(records) * proto::kFolderRecordSize);
  for (std::int32_t k = 0; k < records; ++k) {
    char base[16];
    std::snprintf(base, sizeof base, "M%07d", k);
    const auto record = proto::MakeFolderRecord(base, proto::kStatusNew, "From a@b.org: hello");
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

void BM_FolderRequest(benchmark::State& state) {
  ServerSite site;
  const std::uint32_t s = site.Start(42);
  const std::vector<std::uint8_t> index = FolderIndex(kFolderRecords);
  const std::string servedList = site.Path("usr/bbsmail/zeb00042.own");
  const std::size_t expected = 2 + index.size() / proto::kFilePiece + 1;
  for (auto _ : state) {
    state.PauseTiming();
    zeb::testing::WriteBytes(site.IndexPath(42), index);
    std::filesystem::remove(servedList);  // every round records its 32000 names afresh
    state.ResumeTiming();
    const std::vector<SentPacket> packets = site.Send(s, Code(Command::FolderRequest));
    if (packets.size() != expected) {
      state.SkipWithError("the folder was not streamed whole");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * index.size()));
  site.host().Destroy(s);
}
BENCHMARK(BM_FolderRequest)
    ->Name("FolderRequest/32000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Posting(benchmark::State& state) {
  ServerSite site;
  site.host().AddUser({.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "annlee"});
  const std::uint32_t s = site.Start(7);
  site.Send(s, Code(Command::NetId));
  const std::string body = Body(kPostingBody);
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k < proto::BodyPieceCount(body.size()); ++k) {
    pieces.emplace_back(proto::BodyPiece(body, k));
  }
  std::int64_t posted = 0;
  for (auto _ : state) {
    site.Send(s, Code(Command::PostBegin), 1);
    site.Send(s, Code(Command::PostTo), 0, "Bob <bob@example.org>");
    site.Send(s, Code(Command::PostSubject), 8, "Benchmark");
    for (const std::string& piece : pieces) {
      site.Send(s, Code(Command::PostText), static_cast<std::uint16_t>(piece.size()), piece);
    }
    const std::vector<SentPacket> answer = site.Send(s, Code(Command::PostEnd));
    if (answer.size() != 1 || answer[0].value() != 1) {
      state.SkipWithError("the posting was refused");
      break;
    }
    if (++posted % 1000 == 0) {  // keeps the spool small; the counter wraps at 30000
      state.PauseTiming();
      for (const char* directory : {"spool/o", "spool/c"}) {
        for (const auto& entry : std::filesystem::directory_iterator(site.Path(directory))) {
          std::filesystem::remove(entry.path());
        }
      }
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
  site.host().Destroy(s);
}
BENCHMARK(BM_Posting)->Name("Posting/10KB")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rebuild(benchmark::State& state) {
  ServerSite site;
  for (std::int32_t id = 0; id < kRebuildIds; ++id) {
    site.host().AddUser({.id = id, .netId = id % 3 == 0 ? "user" + std::to_string(id) : ""});
  }
  const std::string registerPath = site.Path("netid.dat");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(registerPath);
    const std::uint32_t s = site.Start(1);
    state.ResumeTiming();
    site.Send(s, Code(Command::Register));
    const std::vector<SentPacket> walk = site.RunSteps(s);
    state.PauseTiming();
    const bool whole =
        walk.size() == static_cast<std::size_t>(kRebuildIds) + 1 &&
        std::filesystem::file_size(registerPath) == static_cast<std::uintmax_t>(kRebuildIds) * 26;
    site.host().Destroy(s);
    state.ResumeTiming();
    if (!whole) {
      state.SkipWithError("the register was not rebuilt whole");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRebuildIds);  // user ids per second
}
BENCHMARK(BM_Rebuild)->Name("Rebuild/100000")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zeb::server

BENCHMARK_MAIN();
