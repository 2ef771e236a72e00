// The address rules of a mail job: what the server module writes into an
// execute file and what the site's transport hands on as one argument.
#include "proto/mail_address.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::proto {
namespace {

struct Case {
  const char* text;
  bool accepted;
};

TEST(MailAddress, SafeAddressHoldsOnlyMailAddressCharacters) {
  const Case cases[] = {
      {"bob@example.org", true},
      {"a.b+c=d_e%f!g-h@x-y.org", true},
      {"postmaster", true},
      {"bob@example.org,", true},  // the first of a list "bob@example.org, ann@..."
      // Refused:
      {"", false},
      {"-bob@example.org", false},
      {"bob @example.org", false},
      {"bob\n@example.org", false},
      {"b\xE4r@example.org", false},
      {"$HOME@example.org", false},
      {"bob;id@example.org", false},
      {"(bob)@example.org", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(IsSafeAddress(c.text), c.accepted);
  }
}

TEST(MailAddress, NetIdNameIsUpToTwentyLettersDigitsUnderscoresAndDashes) {
  const Case cases[] = {
      {"annlee", true},
      {"Ann_Lee-2", true},
      {"zeb00042", true},
      {"abcdefghij0123456789", true},
      // Refused:
      {"", false},
      {"abcdefghij0123456789x", false},
      {"ann.lee", false},
      {"ann@lee", false},
      {"ann lee", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(IsNetIdName(c.text), c.accepted);
  }
}

}  // namespace
}  // namespace zeb::proto
