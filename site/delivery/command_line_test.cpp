// The command line of zebdeliver: the recipient and the two overrides in
// the forms a mail system's configuration writes them.
#include "site/delivery/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::site {
namespace {

// Each case gives the arguments, the expected exit code and, for a success, the expected request
// fields. Parse puts a program name in front and calls ParseCommandLine; a second test covers the
// users file and the two questions that ask for no delivery.
struct CommandCase {
  std::vector<const char*> arguments;  // after the program name
  int exitCode;
  std::string recipient;
  std::string tree;  // "" when not given
  std::string user;
};

Outcome Parse(const std::vector<const char*>& arguments, DeliveryRequest* request,
              Asked* asked = nullptr) {
  // ParseCommandLine starts at argv[1], so index 0 must be occupied.
  std::vector<const char*> argv = {"zebdeliver"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Asked ignored;
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), request,
                          asked != nullptr ? asked : &ignored);
}

TEST(CommandLine, RecipientAndOverrides) {
  // "-5" is a recipient after "--" but an unknown option without it. "--tree" fails wherever it
  // comes last, with or without a recipient before it.
  const std::vector<CommandCase> cases = {
      {{"alice"}, EX_OK, "alice", "", ""},
      {{"--tree", "/srv/uucp", "alice"}, EX_OK, "alice", "/srv/uucp", ""},
      {{"alice", "--user", "guest"}, EX_OK, "alice", "", "guest"},
      {{"--tree=/t", "--user=u", "alice@mybbs.example"}, EX_OK, "alice@mybbs.example", "/t", "u"},
      {{"--", "-5"}, EX_OK, "-5", "", ""},
      {{"-"}, EX_OK, "-", "", ""},
      {{}, EX_USAGE, "", "", ""},
      {{"alice", "bob"}, EX_USAGE, "", "", ""},
      {{"--tree"}, EX_USAGE, "", "", ""},
      {{"alice", "--tree"}, EX_USAGE, "", "", ""},
      {{"--verbose", "alice"}, EX_USAGE, "", "", ""},
      {{"--help", "alice"}, EX_USAGE, "", "", ""},
      {{"-5"}, EX_USAGE, "", "", ""},
  };
  for (const CommandCase& c : cases) {
    std::string line;
    for (const char* argument : c.arguments) line += std::string(argument) + " ";
    SCOPED_TRACE(line);
    // A new request for each case, since the parser does not clear overrides left from an earlier
    // one.
    DeliveryRequest request;
    const Outcome outcome = Parse(c.arguments, &request);
    ASSERT_EQ(outcome.exitCode, c.exitCode) << outcome.reason;
    if (!outcome.ok()) {
      // The reason must carry the usage line, and the request is not compared after a failure.
      EXPECT_NE(outcome.reason.find("usage:"), std::string::npos);
      continue;
    }
    EXPECT_EQ(request.recipient, c.recipient);
    // An option not given and one given an empty value look the same here.
    EXPECT_EQ(request.overrides.tree.value_or(""), c.tree);
    EXPECT_EQ(request.overrides.user.value_or(""), c.user);
  }
}

TEST(CommandLine, UsersFileHelpAndVersion) {
  DeliveryRequest request;
  Asked asked;
  // The same Asked variable is passed to all three calls, so each must set it anew.
  ASSERT_TRUE(Parse({"--users=/srv/bbs/users", "42"}, &request, &asked).ok());
  EXPECT_EQ(request.usersFile.value_or(""), "/srv/bbs/users");
  EXPECT_EQ(asked, Asked::Delivery);
  ASSERT_TRUE(Parse({"--help"}, &request, &asked).ok());
  EXPECT_EQ(asked, Asked::Help);
  ASSERT_TRUE(Parse({"--version"}, &request, &asked).ok());
  EXPECT_EQ(asked, Asked::Version);
}

}  // namespace
}  // namespace zeb::site
