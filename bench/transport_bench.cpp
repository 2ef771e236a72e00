// transport_bench: how fast the site's transport hands jobs on the local
// way. 1000 postings of 10 KB from one caller to another go through the
// real server module into the spool of a temporary site; one transport
// pass (the library bbsd runs) then hands every job into the recipient's
// folder. For scale, the same messages go through the delivery alone
// (deliver.h, what zebdeliver does), into a second caller's folder.
// Both wait for the disk: each message is flushed and its folder record
// too, so the figures are wall-clock rates of the machine's storage.
//
//   transport_bench [POSTINGS] [KB]   (default 1000 postings of 10 KB)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "platform/files/files.h"
#include "site/delivery/deliver.h"
#include "site/transport/spool_pass.h"
#include "site/transport/testing/transport_site.h"

namespace {

using Clock = std::chrono::steady_clock;
using zeb::testing::TransportSite;

double Seconds(Clock::duration took) {
  return std::chrono::duration<double>(took).count();
}

void Report(const char* what, int count, Clock::duration took) {
  std::printf("%-34s %5d in %6.3f s: %8.0f per second\n", what, count, Seconds(took),
              count / Seconds(took));
}

}  // namespace

int main(int argc, char** argv) {
  const int postings = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int kilobytes = argc > 2 ? std::atoi(argv[2]) : 10;
  TransportSite site;
  std::string body;
  while (body.size() < static_cast<std::size_t>(kilobytes) * 1024) {
    body += "The quick brown fox jumps over the lazy dog, line " + std::to_string(body.size()) +
            ".\r\n";
  }
  body.resize(static_cast<std::size_t>(kilobytes) * 1024);

  const Clock::time_point posting = Clock::now();
  std::vector<std::string> messages;
  for (int k = 0; k < postings; ++k) {
    const std::int32_t job = site.Post(TransportSite::kAnn, "bob@mybbs.example", "Bench", body);
    messages.push_back(zeb::testing::ReadText(site.Spool("o/" + std::to_string(job))));
  }
  Report("postings through the module", postings, Clock::now() - posting);

  zeb::site::StopFlag stop;
  const Clock::time_point passing = Clock::now();
  const zeb::site::PassReport report = zeb::site::RunPass(
      {}, std::chrono::time_point_cast<std::chrono::seconds>(zeb::site::WallClock::now()), stop,
      nullptr);
  const Clock::duration passed = Clock::now() - passing;
  if (!report.spool.ok() || report.handedOn != postings) {
    std::fprintf(stderr, "transport_bench: %d of %d handed on: %s\n", report.handedOn, postings,
                 report.spool.reason.c_str());
    return 1;
  }
  Report("local way: jobs handed on", postings, passed);

  const zeb::testing::TempDir inputs;
  for (int k = 0; k < postings; ++k) {
    zeb::testing::WriteText(inputs / std::to_string(k), messages[static_cast<std::size_t>(k)]);
  }
  const Clock::time_point delivering = Clock::now();
  for (int k = 0; k < postings; ++k) {
    zeb::FileHandle file =
        zeb::OpenFile((inputs / std::to_string(k)).c_str(), zeb::FileAccess::Read);
    const zeb::site::Outcome delivered =
        zeb::site::Deliver({.recipient = "annlee"}, file, zeb::site::RandomBaseName);
    zeb::CloseFile(file);
    if (!delivered.ok()) {
      std::fprintf(stderr, "transport_bench: delivery failed: %s\n", delivered.reason.c_str());
      return 1;
    }
  }
  const Clock::duration delivered = Clock::now() - delivering;
  Report("delivery alone: messages delivered", postings, delivered);
  zeb::bench::PrintRow("transport, local way (per job, one run)", {Seconds(passed) / postings},
                       "the delivery alone (per message)", {Seconds(delivered) / postings});
  return 0;
}
