// zebdeliver: the site's local delivery of Internet mail to a caller of the
// BBS. The site's mail system runs it once per recipient with the message on
// standard input:
//
//   zebdeliver [--tree DIR] [--user NAME] [--users FILE] RECIPIENT
//   zebdeliver --help | --version
//
// It stores the message in the shared mail directory of the UUCP tree and
// appends the caller's folder record, where the server module finds both
// (deliver.h). The exit status is the mail system's (<sysexits.h>): 0
// delivered, 64 usage, 65 empty message, 67 unknown recipient, 75 try again
// later (a failing disk too: 74 would make Exim and Postfix bounce the
// mail). On failure one line on stderr, "zebdeliver: <why>", says why.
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

constexpr char kHelp[] =
    "\n"
    "Files the Internet mail message on standard input for a caller of the BBS:\n"
    "the message goes into the shared mail directory of the UUCP tree, a record\n"
    "naming it into the caller's folder index.\n"
    "\n"
    "RECIPIENT is a folder name (zeb00042), a user id (42), an alias of the\n"
    "site's [Aliases] (postmaster) or a NetID, also written as an address\n"
    "(ann@bbs.example). A user id must be one of the site's users: those of\n"
    "bbsd's user database users.db beside zeb.ini, which also gives the NetIDs\n"
    "as they stand; without it, those of the NetID register.\n"
    "\n"
    "  --tree DIR     the root of the UUCP tree (else WinNetDir of zeb.ini)\n"
    "  --user NAME    the account below usr (else UserName of zeb.ini)\n"
    "  --users FILE   the site's users: each line that starts with a number\n"
    "                 names that user id (bbsd user list DIR > FILE); without\n"
    "                 it, users.db or the NetID register stands for them\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "\n"
    "zeb.ini lies in ZEB_PROFILE_DIR, else the working directory.\n"
    "Exit status: 0 delivered, 64 usage error, 65 empty message, 67 no such\n"
    "recipient, 75 a temporary failure, the disk failing included (try again\n"
    "later).\n";

}  // namespace

int main(int argc, char** argv) {
  zeb::site::DeliveryRequest request;
  zeb::site::Asked asked;
  if (auto parsed = zeb::site::ParseCommandLine(argc, argv, &request, &asked); !parsed.ok()) {
    return Fail(parsed);
  }
  if (asked == zeb::site::Asked::Help) return std::printf("%s\n%s", zeb::site::kUsage, kHelp), 0;
  if (asked == zeb::site::Asked::Version) {
    return std::printf("zebdeliver (ZEB Mail) %s\n", ZEB_VERSION), 0;
  }
  const zeb::site::Outcome delivered =
      zeb::site::Deliver(request, STDIN_FILENO, zeb::site::RandomBaseName);
  return delivered.ok() ? 0 : Fail(delivered);
}
