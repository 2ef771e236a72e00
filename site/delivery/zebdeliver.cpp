// zebdeliver: the site's local delivery of Internet mail to a caller of the
// BBS. The site's mail system runs it once per recipient with the message on
// standard input:
//
//   zebdeliver [--tree DIR] [--user NAME] RECIPIENT
//
// It stores the message in the shared mail directory of the UUCP tree and
// appends the caller's folder record, where the server module finds both
// (deliver.h). The exit status is the mail system's (<sysexits.h>): 0
// delivered, 64 usage, 65 empty message, 67 unknown recipient, 75 try again
// later. On failure one line on stderr, "zebdeliver: <why>", says why.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "site/delivery/command_line.h"
#include "site/delivery/deliver.h"

namespace {

// The reason as one printable line, whatever the recipient held.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

int Fail(const zeb::site::Outcome& outcome) {
  std::fprintf(stderr, "zebdeliver: %s\n", OneLine(outcome.reason).c_str());
  return outcome.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  zeb::site::DeliveryRequest request;
  if (auto parsed = zeb::site::ParseCommandLine(argc, argv, &request); !parsed.ok()) {
    return Fail(parsed);
  }
  const zeb::site::Outcome delivered =
      zeb::site::Deliver(request, STDIN_FILENO, zeb::site::RandomBaseName);
  return delivered.ok() ? 0 : Fail(delivered);
}
