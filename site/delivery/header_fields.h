// Reading the header of an Internet message (RFC 5322) as far as the
// summary line needs it: one field's value, unfolded, and the first mailbox
// of an address field split into display name and address.
//
// The header runs from the start of the message to its first empty line;
// lines may end in LF or CR LF. A field line is "Name: value" (the name
// printable ASCII without blank or colon); a line starting with a blank or
// tab continues the field before it. A leading mbox "From " envelope line,
// and any other line that is neither, is passed over. Nothing here
// allocates without bound or reads past the text it is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeb::site {

// The first field of that name (without regard to case), unfolded: the line
// breaks of its continuation lines removed, their blanks kept. Nothing when
// the header has no such field.
std::optional<std::string> HeaderField(std::string_view message, std::string_view name);

struct Mailbox {
  std::string displayName;  // quotes and escapes removed; may be empty
  std::string address;      // "local@domain" as written, without angle brackets
};

// The first mailbox of an address list: `Name <addr>`, `"Name" <addr>`,
// `addr (Name)` or a bare `addr`. The display name is the phrase before the
// angle brackets, or, for the old `addr (Name)` form, the comment.
Mailbox FirstMailbox(std::string_view value);

}  // namespace zeb::site
