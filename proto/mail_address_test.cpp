// The address rules of a mail job: what the server module writes into an
// execute file and what the site's transport hands on as one argument, and
// the NetIDs of the register and of a posting.
#include "proto/mail_address.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::proto {
namespace {

// Runs tables of texts through the address and NetID rules. The first test compares the exact
// AddressFault, not just acceptance, so it also fixes which fault wins when a text has several,
// and then checks that IsSafeAddress agrees. The second puts each name to both NetID rules,
// because the posting rule is wider than the register's and a name can pass one alone.
struct FaultCase {
  std::string text;
  AddressFault fault;
};

TEST(MailAddress, SafeAddressIsAMailboxOrBangPathThatNoCommandLineActsOn) {
  const FaultCase cases[] = {
      {"bob@example.org", AddressFault::None},
      {"o'brien@example.ie", AddressFault::None},
      {"sales&support@example.com", AddressFault::None},
      {"user@[192.0.2.1]", AddressFault::None},
      {"user@[IPv6:2001:db8::1]", AddressFault::None},
      {"/O=ORG/CN=x@gw.example", AddressFault::None},
      {"\"a;b\"@x.example", AddressFault::None},
      {"\"john smith\"@x.example", AddressFault::None},
      {"\"a\\\"b\"@x.example", AddressFault::None},
      {"\"\"@x.example", AddressFault::None},
      {"hub!host!user", AddressFault::None},
      {"user%relay.example@gw.example", AddressFault::None},
      {"a.b+c=d_e%f!g-h@x-y.org", AddressFault::None},
      {"{x}|`y`~^$#*?@example.org", AddressFault::None},
      {"postmaster", AddressFault::None},
      {"bob@example.org,", AddressFault::None},  // the first of a list in a job of old
      // Refused:
      {"", AddressFault::Empty},
      {"-bob@example.org", AddressFault::LeadingDash},
      {"-oQ/tmp/x", AddressFault::LeadingDash},
      {"bob\n@example.org", AddressFault::ControlByte},
      {"bob\r@example.org", AddressFault::ControlByte},
      {std::string("bob\0@example.org", 16), AddressFault::ControlByte},
      {"bob\t@example.org", AddressFault::ControlByte},
      {"\"a\x01\"@example.org", AddressFault::ControlByte},
      {"b\xE4r@example.org", AddressFault::EightBit},
      {"bob@ex\xE4mple.org", AddressFault::EightBit},
      {"bob @example.org", AddressFault::Blank},
      {"\"a b\" c@example.org", AddressFault::Blank},
      {"bob;id@example.org", AddressFault::Syntax},
      {"(bob)@example.org", AddressFault::Syntax},
      {"bob..x@example.org", AddressFault::Syntax},
      {".bob@example.org", AddressFault::Syntax},
      {"bob@", AddressFault::Syntax},
      {"@example.org", AddressFault::Syntax},
      {"bob@example..org", AddressFault::Syntax},
      {"bob@-example.org", AddressFault::Syntax},
      {"bob@exa_mple.org", AddressFault::Syntax},
      {"bob@[1.2.3.4", AddressFault::Syntax},
      {"bob@x@y", AddressFault::Syntax},
      {"\"unclosed@example.org", AddressFault::Syntax},
      {"\"a\"b@example.org", AddressFault::Syntax},
      {",", AddressFault::Syntax},
      {std::string(250, 'a') + "@x.org", AddressFault::Syntax},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(AddressFaultOf(c.text), c.fault);
    EXPECT_EQ(IsSafeAddress(c.text), c.fault == AddressFault::None);
  }
}

struct NameCase {
  const char* text;
  bool registerName;  // IsNetIdName
  bool postingName;   // IsPostingNetId
};

TEST(MailAddress, TheRegistersNetIdsArePlainAndAPostingsMayBeADotAtom) {
  // The 20-character name passes, and the same name with one more character is refused by both
  // rules. "john.smith.abcdefghij" fails the posting rule only by its length of 21. '.' and '+'
  // are what the posting rule adds to the register's letters, digits, '_' and '-'.
  const NameCase cases[] = {
      {"annlee", true, true},
      {"Ann_Lee-2", true, true},
      {"zeb00042", true, true},
      {"abcdefghij0123456789", true, true},
      {"john.smith", false, true},
      {"j.r.r+tolkien", false, true},
      // Refused by both:
      {"", false, false},
      {"abcdefghij0123456789x", false, false},
      {"john.smith.abcdefghij", false, false},
      {".john", false, false},
      {"john.", false, false},
      {"john..smith", false, false},
      {"ann@lee", false, false},
      {"ann lee", false, false},
      {"o'brien", false, false},
      {"j\xF6rg", false, false},
  };
  for (const NameCase& c : cases) {
    // The std::string is needed: two char pointers cannot be joined with +.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(IsNetIdName(c.text), c.registerName);
    EXPECT_EQ(IsPostingNetId(c.text), c.postingName);
  }
}

}  // namespace
}  // namespace zeb::proto
