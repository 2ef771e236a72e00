// bbsd_load: N callers on one bbsd at once. Each logs in over TLS, has its
// terminal module checked (current: not transferred), runs the opening
// exchange of the mail module, asks for its folder and fetches the one
// message waiting in it, and then stays connected, idle. Reports how many
// sessions bbsd held at the end, the errors, and bbsd's resident memory per
// idle session.
//
//   bbsd_load [CALLERS] [THREADS]      (default 1000 callers, 16 threads)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bbsd_bench_site.h"
#include "bench/side_by_side.h"
#include "tests/support/raw_link.h"

namespace {

using zeb::testing::RawLink;

std::string BaseNameOf(const std::vector<std::vector<std::uint8_t>>& folder) {
  for (const auto& p : folder) {
    if (p.size() > 6 + 9 && (p[1] | p[2] << 8) == 301) {
      const char* base = reinterpret_cast<const char*>(p.data() + 5 + 1);
      return std::string(base, strnlen(base, 8));
    }
  }
  return {};
}

// One caller's whole visit up to the idle session; false on any error.
bool Visit(RawLink& link, int caller, const zeb::link::ModuleReport& module) {
  if (!link.connected()) return false;
  if (!link.Enter("caller" + std::to_string(caller), "pw", module).entered) return false;
  if (!link.OpeningExchange()) return false;
  const std::string base = BaseNameOf(link.Exchange(41, 0, "", 302));
  if (base.empty()) return false;
  const auto mail = link.Exchange(1, 0, base + ".001", 402);
  return !mail.empty() && mail.back().size() >= 5 && mail.back()[3] == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int callers = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int threads = argc > 2 ? std::atoi(argv[2]) : 16;
  zeb::bench::BenchSite site;
  std::printf("setting up %d callers with one 2 KB message each...\n", callers);
  const std::vector<std::int32_t> ids = site.AddCallers(callers);
  const std::string message = "From: load@example.org\nSubject: load\n\n" + std::string(2000, 'm') + "\n";
  for (std::int32_t id : ids) {
    if (!site.Deliver(id, message)) return std::fprintf(stderr, "delivery failed\n"), 1;
  }
  if (ids.size() != static_cast<std::size_t>(callers) || !site.Serve()) {
    return std::fprintf(stderr, "the site did not come up\n"), 1;
  }
  const long baseline = site.ResidentKiB();
  const zeb::link::ModuleReport module = site.CurrentModule();

  std::vector<std::unique_ptr<RawLink>> links(callers);
  std::atomic<int> next{0};
  std::atomic<int> errors{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = next++; i < callers; i = next++) {
        links[i] = std::make_unique<RawLink>(site.port());
        if (!Visit(*links[i], i + 1, module)) ++errors;
      }
    });
  }
  for (auto& w : workers) w.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long loaded = site.ResidentKiB();
  int held = 0;
  for (auto& link : links) {
    // A session still held answers the module's Hello again.
    if (link && link->connected() && !link->Exchange(80, 0, "", 80).empty()) ++held;
  }
  std::printf("callers            %d (%d threads)\n", callers, threads);
  std::printf("sessions held      %d\n", held);
  std::printf("errors             %d\n", errors.load());
  std::printf("time to serve all  %.2f s (%.0f visits/s)\n", seconds, callers / seconds);
  std::printf("bbsd resident      %ld KiB idle, %ld KiB with %d sessions\n", baseline, loaded, held);
  const double perSession = held > 0 ? static_cast<double>(loaded - baseline) / held : 0.0;
  std::printf("per idle session   %.1f KiB\n", perSession);
  char value[64];
  std::snprintf(value, sizeof value, "%.1f KiB per idle session (%d held)", perSession, held);
  zeb::bench::PrintValueRow("bbsd, idle caller session", value);
  links.clear();
  const int stopped = site.Stop();
  std::printf("bbsd exit          %d\n", stopped);
  return errors == 0 && held == callers && stopped == 0 ? 0 : 1;
}
