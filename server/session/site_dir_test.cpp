// The site directory names that site codes give.
#include "server/session/site_dir.h"

#include <gtest/gtest.h>

#include "platform/text/text.h"

namespace zeb::server {
namespace {

// Copies each code into a field of the real size, lets MakeSiteDir rewrite it in place and
// compares the result.
TEST(SiteDir, NamesTheDirectoryInEightDotThreeForm) {
  struct Case {
    const char* code;
    const char* dir;
  };
  // The lengths sit around the two limits, 8 and 11. The last code has 24 characters, which with
  // the terminator fills the 25-byte field.
  const Case cases[] = {
      {"ABCDEFGHIJK", "ABCDEFGH.IJK"}, {"ABCDEFGH", "ABCDEFGH."},
      {"ABCDEFGHI", "ABCDEFGH.I"},     {"ABCDEFGHIJ", "ABCDEFGH.IJ"},
      {"ABCDEFGHIJKLM", "ABCDEFGH.IJK"}, {"ABCDEFG", "ABCDEFG"},
      {"", ""},
      {"ABCDEFGHIJKLMNOPQRSTUVWX", "ABCDEFGH.IJK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    char field[kSiteDirField] = {};
    CopyText(field, c.code);
    MakeSiteDir(field);
    EXPECT_STREQ(field, c.dir);
  }
}

}  // namespace
}  // namespace zeb::server
