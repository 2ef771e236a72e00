// The execute file's command line: plain addresses as they stand, any other
// in Taylor UUCP's quoted form, and each read back as written. What the real
// uuxqt makes of these lines is tests/rmail_recipients_test.cpp.
#include "proto/rmail_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::proto {
namespace {

using Addresses = std::vector<std::string>;

struct LineCase {
  Addresses addresses;
  std::string lines;
};

TEST(RmailCommand, PlainAddressesStandAndOthersAreQuotedInOctal) {
  const LineCase cases[] = {
      {{"bob@example.org"}, "C rmail bob@example.org\n"},
      {{"bob@example.org", "hub!user", "u%r@gw.example", "/O=ORG/CN=x@gw.example"},
       "C rmail bob@example.org hub!user u%r@gw.example /O=ORG/CN=x@gw.example\n"},
      {{"o'brien@example.ie"}, "Q\nC rmail o\\047brien@example.ie\n"},
      {{"bob@example.org", "\"john smith\"@x.example"},
       "Q\nC rmail bob@example.org \\042john\\040smith\\042@x.example\n"},
      {{"user@[192.0.2.1]", "\"a\\\\b\"@x"},
       "Q\nC rmail user@\\133192.0.2.1\\135 \\042a\\134\\134b\\042@x\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(RmailLines(c.addresses), c.lines);
    const bool quoted = c.lines.starts_with("Q\n");
    const std::string arguments = c.lines.substr(c.lines.find("rmail ") + 6);
    Addresses back;
    EXPECT_TRUE(ParseRmailArguments(arguments.substr(0, arguments.size() - 1), quoted, &back));
    EXPECT_EQ(back, c.addresses);
  }
}

TEST(RmailCommand, ArgumentsNotInTheWrittenFormAreRefused) {
  Addresses back;
  for (const char* arguments : {"", "a@x  b@y", "a@x ", " a@x", "a\\04@x", "a\\9@x", "a\\"}) {
    SCOPED_TRACE(arguments);
    const bool plain = ParseRmailArguments(arguments, false, &back);
    const bool quoted = ParseRmailArguments(arguments, true, &back);
    EXPECT_FALSE(quoted);
    EXPECT_EQ(plain, std::string_view(arguments).find('\\') != std::string_view::npos);
  }
}

}  // namespace
}  // namespace zeb::proto
