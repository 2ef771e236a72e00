// zebtransport: the site's transport. It takes the UUCP jobs the server
// module leaves in the spool, oldest first, and hands each message on the
// way [Transport] Method of zeb.ini names: into a caller's folder (local),
// to the system's mail server (sendmail) or to the UUCP neighbour (uux).
//
//   zebtransport [--tree DIR] [--user NAME] [--once | --watch]
//
// --once hands on what is there and exits: 0 when every job went or waits
// for its retry, 75 when the spool could not be worked on (settings not
// made or wrong, no spool; also when stopped by a signal), 64 for a wrong
// command line. --watch runs until SIGTERM or SIGINT (exit 0), waking for
// each new job and each retry time. Each job's outcome is one line on
// stderr, "zebtransport: job N: ...".
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "site/transport/command_line.h"
#include "site/transport/spool_pass.h"
#include "site/transport/spool_watch.h"
#include "site/transport/stop_flag.h"

#ifndef ZEB_VERSION
#define ZEB_VERSION "unknown"
#endif

namespace {

constexpr char kHelp[] =
    "usage: zebtransport [--tree DIR] [--user NAME] [--once | --watch]\n"
    "\n"
    "Hands on the mail jobs in the spool of the site's UUCP tree, the way\n"
    "[Transport] Method of zeb.ini says: local (into the callers' folders; mail\n"
    "for elsewhere goes back to its sender), sendmail or uux. zeb.ini is read\n"
    "from ZEB_PROFILE_DIR, else the working directory.\n"
    "\n"
    "  --tree DIR   the UUCP tree, instead of WinNetDir\n"
    "  --user NAME  the account below usr, instead of UserName\n"
    "  --once       hand on what is there, then exit (the default)\n"
    "  --watch      keep handing on new jobs until SIGTERM or SIGINT\n"
    "  --version    print the version\n"
    "\n"
    "Exit status: 0 done (or waiting for retries), 64 usage, 75 the spool could\n"
    "not be worked on.\n";

zeb::site::StopFlag* gStop = nullptr;

void OnStopSignal(int) {
  if (gStop != nullptr) gStop->Request();
}

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void LogLine(const std::string& line) {
  std::string text = line;
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::fprintf(stderr, "zebtransport: %s\n", text.c_str());
}

zeb::site::WallTime Now() {
  return std::chrono::time_point_cast<std::chrono::seconds>(zeb::site::WallClock::now());
}

}  // namespace

int main(int argc, char** argv) {
  zeb::site::TransportRequest request;
  if (auto parsed = zeb::site::ParseTransportCommandLine(argc, argv, &request); !parsed.ok()) {
    LogLine(parsed.reason);
    return parsed.exitCode;
  }
  if (request.help) return std::fputs(kHelp, stdout), 0;
  if (request.version) return std::printf("zebtransport (ZEB Mail) %s\n", ZEB_VERSION), 0;
  zeb::site::StopFlag stop;
  gStop = &stop;
  InstallStopSignals();
  if (request.watch) {
    zeb::site::WatchSpool(request.overrides, stop, LogLine);
    return 0;
  }
  const zeb::site::PassReport report = zeb::site::RunPass(request.overrides, Now(), stop, LogLine);
  if (!report.spool.ok()) {
    LogLine("the spool cannot be handled now: " + report.spool.reason);
    return EX_TEMPFAIL;
  }
  return stop.requested() ? EX_TEMPFAIL : 0;
}
