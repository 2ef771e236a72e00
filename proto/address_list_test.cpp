// The To text read as an address list: every recipient of the forms callers
// write, in order, and each refusal with the sentence the caller reads.
#include "proto/address_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeb::proto {
namespace {

using Addresses = std::vector<std::string>;

// Checks ParseAddressList from the outside. One table pairs a To text with the addresses it must
// give; the other pairs a text with its refusal and the full sentence ListProblemSentence makes of
// it, so rewording a sentence means changing the table too. Between them one test checks the
// offsets of names and comments against the text, and the last parses every prefix of a long list
// for properties that hold whether it is read or refused.
struct ListCase {
  std::string to;
  Addresses addresses;
};

TEST(AddressList, EveryAddressOfTheListIsRead) {
  const ListCase cases[] = {
      {"bob@example.org", {"bob@example.org"}},
      {"Bob Smith <bob@example.org>", {"bob@example.org"}},
      {"\"Smith, Bob\" <bob@example.org>", {"bob@example.org"}},
      {"J. R. Smith <jr@example.org>", {"jr@example.org"}},
      {"bob@example.org (Bob Smith)", {"bob@example.org"}},
      {"(Bob) bob@example.org", {"bob@example.org"}},
      {"Bob <bob@example.org> (work), carol@example.org", {"bob@example.org", "carol@example.org"}},
      {"bob@example.org, carol@example.org", {"bob@example.org", "carol@example.org"}},
      {"bob@example.org carol@example.org", {"bob@example.org", "carol@example.org"}},
      {"Bob <bob@example.org>\t<carol@example.org>", {"bob@example.org", "carol@example.org"}},
      {"a@x.org,b@y.org,,c@z.org", {"a@x.org", "b@y.org", "c@z.org"}},
      {"team: bob@example.org, carol@example.org;", {"bob@example.org", "carol@example.org"}},
      {"team: bob@example.org carol@example.org", {"bob@example.org", "carol@example.org"}},
      {"undisclosed-recipients:;, bob@example.org", {"bob@example.org"}},
      {"o'brien@example.ie, sales&support@example.com",
       {"o'brien@example.ie", "sales&support@example.com"}},
      {"\"a;b\"@x.example", {"\"a;b\"@x.example"}},
      {"\"John Smith\" <\"john smith\"@x.example>", {"\"john smith\"@x.example"}},
      {"user@[192.0.2.1]", {"user@[192.0.2.1]"}},
      {"hub!host!user, user%relay@gw.example", {"hub!host!user", "user%relay@gw.example"}},
      {"/O=ORG/CN=x@gw.example", {"/O=ORG/CN=x@gw.example"}},
      {"postmaster", {"postmaster"}},
      {"  postmaster  ", {"postmaster"}},
      {"J\xF6rg M\xFCller <jm@example.de>", {"jm@example.de"}},
      {"jm@example.de (J\xF6rg (the \\) one))", {"jm@example.de"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE("To \"" + c.to + "\"");
    const AddressList list = ParseAddressList(c.to);
    // EXPECT rather than ASSERT lets the comparison below and the remaining cases run after a
    // failure.
    EXPECT_TRUE(list.ok()) << ListProblemSentence(list);
    EXPECT_EQ(list.addresses, c.addresses);
  }
}

TEST(AddressList, NamesAndCommentsAreKeptWhereTheyStand) {
  // Each \x escape is one byte: the first phrase spans bytes 0 to 19, the comment's contents bytes
  // 32 to 38.
  const std::string to = "\"Smith, J\xF6rg\" M\xFCller <jm@x.de> (at work), team: a@x.org;";
  const AddressList list = ParseAddressList(to);
  ASSERT_TRUE(list.ok()) << ListProblemSentence(list);
  // Stops the test on a wrong count, since the lines below index phrases 0 and 1.
  ASSERT_EQ(list.phrases.size(), 2u);
  EXPECT_EQ(to.substr(list.phrases[0].start, list.phrases[0].length),
            "\"Smith, J\xF6rg\" M\xFCller");
  // The span keeps the two quotes and the text drops them: 20 bytes as written, 18 as read.
  EXPECT_EQ(list.phrases[0].text, "Smith, J\xF6rg M\xFCller");
  // A group's name is a phrase too, listed in text order and without its colon.
  EXPECT_EQ(list.phrases[1].text, "team");
  ASSERT_EQ(list.comments.size(), 1u);
  EXPECT_EQ(to.substr(list.comments[0].start, list.comments[0].length), "at work");
}

struct RefusalCase {
  std::string to;
  ListProblem problem;
  std::string sentence;
};

TEST(AddressList, WhatCannotBeSentIsRefusedWithItsReason) {
  // The text with a NUL needs its explicit length of 17 (15 for the address, then the NUL and x);
  // built from the literal alone it would end at the NUL and be a valid address. A blank next to
  // '@' is a fault of the address, while several words without '@' are a name without an address.
  // For an unclosed part the sentence quotes from the opening character on.
  const RefusalCase cases[] = {
      {"", ListProblem::NoAddress, "Please write the address this mail is for in the To field."},
      {"   ", ListProblem::NoAddress, "Please write the address this mail is for in the To field."},
      {"undisclosed-recipients:;", ListProblem::NoAddress,
       "Please write the address this mail is for in the To field."},
      {"bob@example.org\r\nBcc: eve@example.org", ListProblem::ControlByte,
       "The To field holds a control character (such as a line break); please type the "
       "addresses again."},
      {"bob@example.org\n", ListProblem::ControlByte,
       "The To field holds a control character (such as a line break); please type the "
       "addresses again."},
      {std::string("bob@example.org\0x", 17), ListProblem::ControlByte,
       "The To field holds a control character (such as a line break); please type the "
       "addresses again."},
      {"-oQ/tmp/x@example.org", ListProblem::Address,
       "The address \"-oQ/tmp/x@example.org\" begins with a dash, which no mail system takes as "
       "an address."},
      {"Bob <-f@example.org>", ListProblem::Address,
       "The address \"-f@example.org\" begins with a dash, which no mail system takes as an "
       "address."},
      {"b\xF6rje@example.se", ListProblem::Address,
       "The address \"b\xF6rje@example.se\" holds a letter that is not plain ASCII (such as an "
       "accented letter); an Internet address cannot carry it."},
      {"bob @example.org", ListProblem::Address,
       "The address \"bob @example.org\" has a blank inside it; an address holds no blanks "
       "outside double quotes."},
      {"Bob < bob @ example.org >", ListProblem::Address,
       "The address \"bob @ example.org\" has a blank inside it; an address holds no blanks "
       "outside double quotes."},
      {"Bob Smith bob@example.org", ListProblem::NameWithoutAddress,
       "\"Bob Smith\" in the To field is not an address; write a name before its address in "
       "angle brackets, as in Ann Lee <ann@example.org>, and separate addresses with commas."},
      {"Bob Smith", ListProblem::NameWithoutAddress,
       "\"Bob Smith\" in the To field is not an address; write a name before its address in "
       "angle brackets, as in Ann Lee <ann@example.org>, and separate addresses with commas."},
      {"\"a;b@x.example", ListProblem::Unclosed,
       "The To field has a quote, parenthesis or bracket that is not closed: "
       "\"\"a;b@x.example\"."},
      {"bob@example.org (Bob", ListProblem::Unclosed,
       "The To field has a quote, parenthesis or bracket that is not closed: \"(Bob\"."},
      {"Bob <bob@example.org", ListProblem::Unclosed,
       "The To field has a quote, parenthesis or bracket that is not closed: "
       "\"<bob@example.org\"."},
      {"bob;reboot@example.org", ListProblem::Syntax,
       "The To field could not be read as a list of addresses: \";reboot@example.org\"."},
      {"$(reboot)@example.org", ListProblem::Syntax,
       "The To field could not be read as a list of addresses: \"(reboot)@example.org\"."},
      {"bob@example.org>", ListProblem::Syntax,
       "The To field could not be read as a list of addresses: \">\"."},
      {"<>", ListProblem::Syntax, "The To field could not be read as a list of addresses: \"<>\"."},
      {"bob\\x@example.org", ListProblem::Syntax,
       "The To field could not be read as a list of addresses: \"\\x@example.org\"."},
      {"bob@exa_mple.org", ListProblem::Address, "\"bob@exa_mple.org\" is not a mail address."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE("To \"" + c.to + "\"");
    const AddressList list = ParseAddressList(c.to);
    EXPECT_EQ(list.problem, c.problem);
    EXPECT_EQ(ListProblemSentence(list), c.sentence);
    EXPECT_TRUE(list.addresses.empty()) << "a refused list names nobody";
  }
}

TEST(AddressList, AnyCutOfAListIsReadOrRefusedNeverMisread) {
  // Packs quotes, a nested comment, a group, a quoted local part and a domain literal into one
  // text, so that cuts fall inside each.
  const std::string to =
      "\"Smith, Bob\" <bob@x.org> (c (n)), team: o'brien@y.ie \"a;b\"@z.org;, u@[1.2.3.4]";
  for (std::size_t n = 0; n <= to.size(); ++n) {
    SCOPED_TRACE(to.substr(0, n));
    const AddressList list = ParseAddressList(to.substr(0, n));
    for (const std::string& address : list.addresses) {
      EXPECT_TRUE(IsSafeAddress(address)) << address;
      EXPECT_NE(to.find(address), std::string::npos) << "only what the text names";
    }
    // Works both ways: a list that is ok names someone, and a refused one names nobody.
    EXPECT_EQ(list.ok(), !list.addresses.empty());
  }
}

}  // namespace
}  // namespace zeb::proto
