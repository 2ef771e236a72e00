// bbsd serve: the command line; see serve_command.h.
#include "hosts/server/bbsd/serve_command.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "hosts/server/bbsd/host_settings.h"
#include "hosts/server/bbsd/server.h"

namespace zeb::bbsd {

const char kServeHelp[] =
    "usage: bbsd serve DIR [--listen ADDR:PORT]\n"
    "\n"
    "Serves the callers of the site in DIR: each caller logs in, gets the\n"
    "current terminal module, and reads and posts mail through ZEB Mail.\n"
    "Listens on the site's Listen setting (zeb.ini [Bbsd], by default\n"
    "127.0.0.1:2323, loopback only) or on --listen. Hands each posted message on\n"
    "through the site's transport as soon as it is spooled (zeb.ini [Transport];\n"
    "see zebtransport(8)). Logs to DIR/bbsd.log and to stderr. SIGTERM or SIGINT\n"
    "ends every session and exits 0.\n"
    "\n"
    "  --listen ADDR:PORT  listen there instead (0.0.0.0:2323 for every\n"
    "                      interface, [::1]:2323 for IPv6 loopback; port 0 picks\n"
    "                      a free port, which the log names)\n"
    "  --quiet             log to DIR/bbsd.log only\n";

namespace {

// Returns the exit status, so a caller can print the reason and leave in one statement.
int Usage(const char* why) {
  std::fprintf(stderr, "bbsd serve: %s\nusage: bbsd serve DIR [--listen ADDR:PORT]\n", why);
  return 2;
}

}  // namespace

// Reads the arguments from left to right and stops at the first that is wrong, or at --help, so an
// error before --help wins. Nothing of the site is touched until all of them are accepted.
int RunServe(int argc, char** argv) {
  ServeOptions options;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kServeHelp, stdout);
      return 0;
    }
    if (arg == "--quiet") {
      options.logToStderr = false;
    } else if (arg == "--listen" || arg.starts_with("--listen=")) {
      std::string value;
      if (arg == "--listen") {
        // Steps to the next argument, which the loop then does not see again. Whatever stands
        // there is taken as the value, so "--listen --quiet" is refused by ParseListen.
        if (++i == argc) return Usage("--listen needs ADDR:PORT");
        value = argv[i];
      } else {
        value = arg.substr(std::strlen("--listen="));
      }
      // Checked here so that a mistyped option exits 2 with the usage line; a bad Listen in
      // zeb.ini comes to light later and exits 1. An empty value, as in "--listen=", has no colon
      // and is refused too.
      if (!ParseListen(value)) {
        return Usage(("--listen " + value + ": not ADDR:PORT").c_str());
      }
      options.listen = value;
    } else if (arg.starts_with("-")) {
      // The temporary string lives until Usage has returned, so its c_str() stays valid.
      return Usage(("unknown option " + arg).c_str());
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return Usage("one site directory only");
    }
  }
  if (dir.empty()) return Usage("which site? give its directory");
  options.site = LayoutOf(dir);
  return Serve(options);
}

}  // namespace zeb::bbsd
