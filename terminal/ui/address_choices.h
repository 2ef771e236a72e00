// The addresses the composer's To field offers as choices: first the lines
// of the site's list "zebaddrs.txt" (a bare name, looked up where the
// module's own files are: ZEB_MODULE_DIR, else the working directory), then
// the caller's address book entries as the book window lists them,
// "Name <address>" in its order.
//
// zebaddrs.txt is read as text line by line, at most 255 characters a read;
// a read shorter than 2 characters is skipped and a trailing LF removed, so
// empty lines give no choice. A missing list or book gives no choices; the
// book is only read (it is made by the book window).
#pragma once

#include <string>
#include <vector>

namespace zeb::terminal {

inline constexpr char kAddressListFile[] = "zebaddrs.txt";

std::vector<std::string> AddressChoices();

}  // namespace zeb::terminal
