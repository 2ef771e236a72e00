// The site directory name: the terminal keeps each BBS site's mail in a
// directory named after the site's 11-character code, in 8.3 form. The
// first eight characters, a point, then the characters in positions 9 to 11:
// ABCDEFGHIJK gives ABCDEFGH.IJK, ABCDEFGH gives "ABCDEFGH.", a shorter code
// stays as it is, and a longer one is cut after its eleventh character.
#pragma once

#include <cstddef>

namespace zeb::server {

inline constexpr std::size_t kSiteDirField = 25;

// Rewrites the site code in the field into the site directory name.
void MakeSiteDir(char (&field)[kSiteDirField]);

}  // namespace zeb::server
