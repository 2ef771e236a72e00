// The site's own files that a terminal takes beside its terminal module
// (link version 2), each signed with the module key like the module and
// kept in the terminal's module store, where the terminal module looks for
// them:
//
//   zebaddrs.dat   the site-wide address book, taken over by a caller
//                  who has no book of his own (terminal/ui/address_book.h)
//   zebsig.txt     the site's default signature, taken over by a caller
//                  who has none (terminal/ui/signature_file.h)
//   zebaddrs.txt   the choices of the composer's To field
//                  (terminal/ui/address_choices.h)
//
// No other name is ever offered or taken: the store holds the caller's own
// files too, and a site may only ever write these three.
#pragma once

#include <array>
#include <string_view>

namespace zeb::link {

inline constexpr std::array<std::string_view, 3> kSiteFileNames = {"zebaddrs.dat", "zebsig.txt",
                                                                   "zebaddrs.txt"};

constexpr bool IsSiteFileName(std::string_view name) {
  for (std::string_view known : kSiteFileNames) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace zeb::link
