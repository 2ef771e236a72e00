// Every recipient a caller may write reaches rmail on the neighbouring
// system exactly as written. A To text goes through the real zebserv.dll
// into a UUCP job; its data and execute files are put into the spool of
// Debian's real Taylor UUCP uuxqt, in a private configuration, as the
// neighbour's uucico receives them; uuxqt runs a stub rmail, which writes
// down the arguments it was handed, one per line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "proto/commands.h"
#include "proto/pieces.h"
#include "tests/support/child_process.h"
#include "tests/support/server_site.h"

namespace zeb {
namespace {

using proto::Code;
using proto::Command;
using testing::ReadText;
using testing::WriteText;

constexpr char kUuxqt[] = "/usr/sbin/uuxqt";

// The neighbour "hub": its spool, where mybbs1's jobs arrive, and an rmail
// that records its arguments. uuxqt runs as a copy without its set-user-id
// bit; run by root it becomes the uucp user, so everything is open to all.
class Neighbour {
 public:
  Neighbour() {
    namespace fs = std::filesystem;
    for (const char* sub : {"bin", "rmail", "spool/mybbs1/D.", "spool/mybbs1/X.", "pub", "lock"}) {
      testing::MakeDirs(root_ / sub);
    }
    fs::copy_file(kUuxqt, root_ / "bin/uuxqt");
    WriteText(root_ / "rmail/rmail",
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >" + Calls() + "\n");
    fs::permissions(root_ / "rmail/rmail", fs::perms::all);
    std::string config = "nodename hub\nspool " + (root_ / "spool") + "\npubdir " +
                         (root_ / "pub") + "\nlockdir " + (root_ / "lock") + "\n";
    for (const char* file : {"logfile", "statfile", "debugfile", "sysfile", "portfile", "dialfile",
                             "callfile", "passwdfile"}) {
      config += std::string(file) + " " + (root_ / file) + "\n";
      if (!testing::Exists(root_ / file)) WriteText(root_ / file, "");
    }
    WriteText(root_ / "config", config);
    WriteText(root_ / "sysfile",
              "system mybbs1\ncommands rmail\ncommand-path " + (root_ / "rmail") + "\n");
  }

  // Receives job n of the site (data file n, execute file n + 1) and runs
  // uuxqt; the arguments rmail got, or one line saying why there are none.
  std::vector<std::string> Run(const testing::ServerSite& site, std::int32_t n) {
    const std::string data = "D.mybbs" + std::to_string(n);
    const std::string execute = "X.mybbs" + std::to_string(n + 1);
    testing::CopyFile(site.Path("spool/o/" + std::to_string(n)),
                      root_ / ("spool/mybbs1/D./" + data));
    testing::CopyFile(site.Path("spool/o/" + std::to_string(n + 1)),
                      root_ / ("spool/mybbs1/X./" + execute));
    std::filesystem::remove(Calls());
    OpenToAll();
    const testing::CommandResult run =
        testing::RunCommand(root_ / "bin/uuxqt", {"-I", root_ / "config"});
    if (run.exitCode != 0 || !testing::Exists(Calls())) {
      return {"uuxqt did not run rmail: " + run.err + ReadText(root_ / "logfile")};
    }
    std::vector<std::string> arguments;
    const std::string text = ReadText(Calls());
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
      arguments.push_back(text.substr(start, end - start));
    }
    return arguments;
  }

 private:
  std::string Calls() const { return root_ / "rmail/arguments"; }

  void OpenToAll() {
    namespace fs = std::filesystem;
    fs::permissions(root_.path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
      fs::permissions(entry.path(),
                      entry.is_directory()
                          ? fs::perms::all
                          : fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    }
  }

  testing::TempDir root_;
};

struct RecipientCase {
  std::string to;
  std::vector<std::string> arguments;  // what rmail gets
};

TEST(RmailRecipients, UuxqtHandsRmailEveryAddressExactlyAsWritten) {
  if (!testing::Exists(kUuxqt)) {
    GTEST_SKIP() << "Debian's uucp package (uuxqt) is not installed; scripts/setup.sh installs it";
  }
  const RecipientCase cases[] = {
      {"bob@example.org", {"bob@example.org"}},
      {"o'brien@example.ie", {"o'brien@example.ie"}},
      {"sales&support@example.com", {"sales&support@example.com"}},
      {"user@[192.0.2.1]", {"user@[192.0.2.1]"}},
      {"/O=ORG/CN=x@gw.example", {"/O=ORG/CN=x@gw.example"}},
      {"\"a;b\"@x.example", {"\"a;b\"@x.example"}},
      {"\"John Smith\" <\"john smith\"@x.example>", {"\"john smith\"@x.example"}},
      {"\"a\\\"b\\\\c\"@x.example", {"\"a\\\"b\\\\c\"@x.example"}},
      {"hub!host!user", {"hub!host!user"}},
      {"user%relay.example@gw.example", {"user%relay.example@gw.example"}},
      {"{x}|`id`$HOME*?@example.org", {"{x}|`id`$HOME*?@example.org"}},
      {"postmaster", {"postmaster"}},
      {"team: bob@example.org, carol@example.org;", {"bob@example.org", "carol@example.org"}},
      {"Bob <bob@example.org>, carol@example.org (Carol) o'brien@example.ie",
       {"bob@example.org", "carol@example.org", "o'brien@example.ie"}},
  };
  testing::ServerSite site;
  site.host().AddUser({.id = 7, .firstName = "Ann", .lastName = "Lee", .netId = "annlee"});
  const std::uint32_t s = site.Start(7);
  site.Send(s, Code(Command::NetId));
  Neighbour hub;
  std::int32_t job = 1;
  for (const RecipientCase& c : cases) {
    SCOPED_TRACE("To " + c.to);
    site.Send(s, Code(Command::PostBegin), 1);
    site.Send(s, Code(Command::PostTo), 0, c.to);
    site.Send(s, Code(Command::PostText), 3, "Hi\n");
    const std::vector<testing::SentPacket> answer = site.Send(s, Code(Command::PostEnd));
    ASSERT_EQ(answer.size(), 1u);
    ASSERT_EQ(answer[0].value(), 1) << site.host().log().back();
    EXPECT_EQ(hub.Run(site, job), c.arguments);
    job += 3;
  }
}

}  // namespace
}  // namespace zeb
