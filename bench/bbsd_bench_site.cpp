// A bbsd site for whole-system benchmarks; see bbsd_bench_site.h.
#include "bench/bbsd_bench_site.h"

#include <sodium.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>

#include "hosts/server/bbsd/user_db.h"
#include "platform/profile/profile.h"
#include "tests/support/raw_link.h"

namespace zeb::bench {

// Drives a site through separate programs that share one directory, dir_: the constructor has it
// initialised, AddCallers and Deliver fill it, and Serve starts the server on it. port_ stays 0
// until Serve has found the port in the server's log, so connect only after Serve returns true.
BenchSite::BenchSite() : dir_(root_ / "site") {
  const testing::CommandResult init =
      testing::RunCommand(ZEB_BENCH_BBSD_PROGRAM, {"init", dir_, "--modules", ZEB_BENCH_MODULE_DIR});
  if (init.exitCode != 0) std::fprintf(stderr, "bbsd init failed: %s\n", init.err.c_str());
}

BenchSite::~BenchSite() {
  // Callers may already have used Stop to get the exit code.
  if (server_.running()) Stop();
}

std::vector<std::int32_t> BenchSite::AddCallers(int count) {
  std::vector<std::int32_t> ids;
  std::string error;
  auto users = bbsd::UserDb::Open(dir_ + "/users.db", &error);
  if (!users || sodium_init() < 0) return ids;
  char hash[crypto_pwhash_STRBYTES];
  // Hashed once and shared by every caller, so setup does not pay for a password hash per caller;
  // 2 is the length of "pw".
  if (crypto_pwhash_str(hash, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN) != 0) {
    return ids;
  }
  for (int i = 1; i <= count; ++i) {
    const auto id = users->AddUser(bbsd::NewUser{.handle = "caller" + std::to_string(i),
                                                 .firstName = "Caller",
                                                 .lastName = std::to_string(i),
                                                 .balance = 1000000,
                                                 .passwordHash = hash});
    // A caller that could not be added is skipped, so compare the result's size with count.
    if (id) ids.push_back(*id);
  }
  return ids;
}

bool BenchSite::Deliver(std::int32_t userId, std::string_view message) const {
  char folder[16];
  // Pads to at least five digits: id 42 gives "zeb00042".
  std::snprintf(folder, sizeof folder, "zeb%05d", userId);
  return testing::RunCommand(ZEB_BENCH_DELIVER_PROGRAM, {folder}, std::string(message),
                             {{"ZEB_PROFILE_DIR", dir_}})
             .exitCode == 0;
}

bool BenchSite::Serve() {
  ProfileWriteText("Bbsd", "HandshakeTimeout", "120", (dir_ + "/zeb.ini").c_str());
  // Port 0 lets the system pick a free port, which is why the real one must be read back from the
  // log below.
  if (!server_.Start(ZEB_BENCH_BBSD_PROGRAM, {"serve", dir_, "--listen", "127.0.0.1:0", "--quiet"},
                     root_ / "serve.out", root_ / "serve.err")) {
    return false;
  }
  const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  return testing::WaitFor(
      [&] {
        const std::string log = testing::ReadText(dir_ + "/bbsd.log");
        std::smatch match;
        if (!std::regex_search(log, match, listening)) return false;
        port_ = static_cast<std::uint16_t>(std::stoi(match[1].str()));
        return true;
      },
      std::chrono::seconds(20));
}

int BenchSite::Stop() {
  server_.Signal(SIGTERM);
  return server_.Wait(std::chrono::seconds(30));
}

long BenchSite::ResidentKiB() const {
  std::ifstream status("/proc/" + std::to_string(server_.pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // substr(6) drops "VmRSS:", and stol skips the blanks and stops at the unit: "VmRSS:  5124 kB"
    // gives 5124.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  // Reached when the status file cannot be read or has no such line.
  return -1;
}

link::ModuleReport BenchSite::CurrentModule() const {
  return testing::ReportOf(dir_ + "/modules/zebterm.dll", "zebterm.dll");
}

}  // namespace zeb::bench
