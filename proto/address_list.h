// The To text of a posting read as an RFC 5322 address list: every
// recipient it names, or the one reason it cannot be sent, found before
// anything is written. The terminal checks the To field with it before it
// sends a posting, and the server module again before it writes the job.
//
// Read: mailboxes separated by commas, each a bare address ("bob@x"), an
// address with its name in a comment ("bob@x (Bob)"), or a display name and
// an address in angle brackets ("Bob Smith <bob@x>", "\"Smith, Bob\" <bob@x>");
// groups ("team: a@x, b@y;", "undisclosed-recipients:;"); comments
// anywhere between the parts. Callers also list addresses with blanks
// between them ("a@x b@y"), which is read as a list too. A lone word
// without '@' ("postmaster") is an address on the neighbouring system.
//
// Refused: a text that names no address; a control byte anywhere (CR, LF,
// NUL, tab inside an address...); a quote, comment, angle bracket or domain
// literal that is not closed; a name without its address in angle brackets
// ("Bob Smith bob@x"), which could not be told from two addresses; and any
// address that proto::IsSafeAddress refuses (8-bit bytes, a leading '-', a
// blank inside it, a malformed local part or domain). Names and comments may
// hold 8-bit bytes (the terminal's Windows-1252): they are not addresses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "proto/mail_address.h"

namespace zeb::proto {

// A part of the To text as written, and what it reads as (quotes and quoted
// pairs taken away).
struct TextSpan {
  std::size_t start = 0;
  std::size_t length = 0;
  std::string text;
};

enum class ListProblem {
  None,
  NoAddress,
  ControlByte,
  Unclosed,
  NameWithoutAddress,
  Address,
  Syntax
};

struct AddressList {
  std::vector<std::string> addresses;  // in the order written, each for rmail as it stands
  std::vector<TextSpan> phrases;       // display and group names: runs of words between blanks
  std::vector<TextSpan> comments;      // comment contents, without their parentheses
  ListProblem problem = ListProblem::None;
  AddressFault fault = AddressFault::None;  // with ListProblem::Address
  std::string culprit;                      // the part of the text the problem lies in

  bool ok() const { return problem == ListProblem::None; }
};

AddressList ParseAddressList(std::string_view text);

// The sentence a caller reads for a list that is not ok().
std::string ListProblemSentence(const AddressList& list);

}  // namespace zeb::proto
