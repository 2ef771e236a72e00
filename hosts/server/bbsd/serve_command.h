// `bbsd serve DIR [--listen ADDR:PORT]`: serves the site's callers until
// SIGTERM or SIGINT (exit 0), or fails to start (exit 1, with the reason on
// stderr and in the log); a usage error exits 2.
#pragma once

namespace zeb::bbsd {

// argv[0] is "serve"; the arguments follow it.
int RunServe(int argc, char** argv);
extern const char kServeHelp[];

}  // namespace zeb::bbsd
