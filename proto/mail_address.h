// The addresses a UUCP mail job carries, checked by the one rule that the
// server module applies when it writes a job and the site's transport
// applies again before it hands the job on: each recipient goes to rmail on
// the neighbouring system (and to sendmail or uux here) as one argument,
// the sender is the caller's NetID at the site's domain.
//
// A recipient is what RFC 5321/5322 allow in a mailbox and UUCP in a bang
// path: a local part of atext and dots (dot-atom: "o'brien", "sales&support",
// "/O=ORG/CN=x", "host!user", "user%relay") or a quoted string
// ("\"john smith\"", "\"a;b\""), then optionally '@' and a domain of labels
// (letters, digits, inner '-') or a domain literal ("[192.0.2.1]"). It is
// refused when it could change what a command line does: empty, starting
// with '-', or holding CR, LF, NUL, any other control byte, a blank outside
// a quoted local part, or a byte of 128 or above. How such an address is
// written on the execute file's command line is rmail_command.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace zeb::proto {

inline constexpr std::size_t kMaxAddress = 254;  // RFC 5321's path, without its brackets

// A recipient address a job may carry (see above). A single trailing comma,
// what jobs of earlier versions carry for the first of a list ("a@x,"), is
// taken too: it means nothing to a shell or an option parser.
bool IsSafeAddress(std::string_view address);

// The reason IsSafeAddress refuses, for the caller's sentence.
enum class AddressFault { None, Empty, LeadingDash, ControlByte, EightBit, Blank, Syntax };
AddressFault AddressFaultOf(std::string_view address);

// A NetID a caller picks for the register: 1 to 20 ASCII letters, digits,
// '_' or '-'.
bool IsNetIdName(std::string_view name);

// A NetID a posting may carry (the From and Reply-To lines, the execute and
// command files): a dot-atom of at most 20 ASCII letters, digits, '.', '-',
// '_' and '+', without a leading, trailing or double dot. Wider than the
// register's rule, since the BBS's own user database gives callers NetIDs
// such as "john.smith".
bool IsPostingNetId(std::string_view name);

}  // namespace zeb::proto
