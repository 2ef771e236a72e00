// The Windows-1252 table: every byte has its character and comes back, the
// typographic range holds what Windows puts there, and a character outside
// the set has no byte.
#include "platform/text/windows1252.h"

#include <gtest/gtest.h>

namespace zeb {
namespace {

TEST(Windows1252, EveryByteComesBack) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Windows1252Byte(Windows1252Char(static_cast<unsigned char>(byte))), byte);
  }
}

TEST(Windows1252, CharactersAreWhereWindowsPutsThem) {
  struct Case {
    unsigned char byte;
    char32_t code;
  };
  const Case cases[] = {{'A', U'A'},       {0x80, U'\u20AC'}, {0x85, U'\u2026'}, {0x93, U'\u201C'},
                        {0x96, U'\u2013'}, {0x9F, U'\u0178'}, {0x81, 0x81},      {0xE9, U'\u00E9'},
                        {0xFF, U'\u00FF'}, {0xA0, 0xA0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(Windows1252Char(c.byte), c.code);
  }
  for (const char32_t outside : {U'\u4F60', U'\u0100', U'\U0001F600', char32_t{0x80}}) {
    EXPECT_FALSE(Windows1252Byte(outside).has_value()) << static_cast<unsigned>(outside);
  }
}

}  // namespace
}  // namespace zeb
