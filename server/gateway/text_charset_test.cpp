// The set each text of a posting is taken in: the caller's by PostBegin's
// mark, the host's by the stored-text rule, Windows-1252 where it fits so
// that such a site sends what it always sent; joined texts in one set, and
// cuts that keep UTF-8 characters whole.
#include "server/gateway/text_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace zeb::server {
namespace {

using proto::PostCharset;
constexpr TextCharset kWindows = TextCharset::Windows1252;
constexpr TextCharset kUtf8 = TextCharset::Utf8;

// One row of the host text table: `given` goes into HostText, `bytes` and `charset` are what must
// come out, and `what` names the row when it fails.
struct Case {
  const char* what;
  std::string given;
  std::string bytes;
  TextCharset charset;
};

// The euro sign shows the conversion: its three bytes E2 82 AC become the single byte 80. In the
// last row CE 93 alone would be a valid character, but the FF after it makes the whole text
// Windows-1252, with its bytes untouched.
TEST(TextCharset, HostTextsReadByTheStoredTextRule) {
  const Case cases[] = {
      {"ASCII", "Ann Lee", "Ann Lee", kWindows},
      {"Windows-1252, as hosts gave it", "J\xF6rg", "J\xF6rg", kWindows},
      {"UTF-8 that fits Windows-1252", "J\xC3\xB6rg \xE2\x82\xAC", "J\xF6rg \x80", kWindows},
      {"UTF-8 beyond it", "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82",
       "\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82", kUtf8},
      {"emoji", "\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82", kUtf8},
      {"not UTF-8", "\xCE\x93\xFF", "\xCE\x93\xFF", kWindows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CharsetText text = HostText(c.given);
    EXPECT_EQ(text.bytes, c.bytes);
    EXPECT_EQ(text.charset, c.charset);
  }
}

TEST(TextCharset, CallerTextsAreInTheSetOfTheirPosting) {
  EXPECT_EQ(CallerText("caf\xE9", PostCharset::Windows1252).charset, kWindows);
  EXPECT_EQ(CallerText("caf\xC3\xA9", PostCharset::Windows1252).charset, kWindows)
      << "a Windows-1252 posting's bytes are never read as UTF-8";
  const CharsetText utf8 = CallerText("caf\xC3\xA9", PostCharset::Utf8);
  EXPECT_EQ(utf8.bytes, "caf\xC3\xA9") << "kept as sent, not made Windows-1252";
  EXPECT_EQ(utf8.charset, kUtf8);
  EXPECT_EQ(CallerText("caf\xE9", PostCharset::Utf8).charset, kWindows)
      << "bytes that are not UTF-8 are not labelled so";
}

TEST(TextCharset, TextsOfTwoSetsJoinInUtf8) {
  // The literal is split before the "e" because a hex escape takes every hex digit that follows,
  // so "\xDFe" would be read as one escape.
  const CharsetText windows{
      "Gr\xFC\xDF"
      "e ",
      kWindows};
  const CharsetText greek{"\xCE\xB1", kUtf8};
  const CharsetText both = Joined(windows, greek);
  // Only the Windows-1252 side changes: FC becomes C3 BC and DF becomes C3 9F, while the Greek CE
  // B1 passes through as it is.
  EXPECT_EQ(both.bytes,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xCE\xB1");
  EXPECT_EQ(both.charset, kUtf8);
  // The text order follows the arguments, whichever of the two needs converting.
  EXPECT_EQ(Joined(greek, windows).bytes,
            "\xCE\xB1Gr\xC3\xBC\xC3\x9F"
            "e ");
  const CharsetText same = Joined(windows, {"caf\xE9", kWindows});
  EXPECT_EQ(same.bytes,
            "Gr\xFC\xDF"
            "e caf\xE9");
  EXPECT_EQ(same.charset, kWindows);
}

TEST(TextCharset, CutsOfUtf8KeepCharactersWhole) {
  const std::string greek = "ab\xCE\xB1\xCE\xB2";  // a b alpha beta
  // Five bytes would end on CE, the first half of beta, so the UTF-8 cut goes back to four.
  EXPECT_EQ(CutCallerText(greek, 5, PostCharset::Utf8), "ab\xCE\xB1");
  EXPECT_EQ(CutCallerText(greek, 5, PostCharset::Windows1252), "ab\xCE\xB1\xCE")
      << "a Windows-1252 posting is cut at the byte, as always";
  EXPECT_EQ(CutCallerText(greek, 6, PostCharset::Utf8), greek);
  EXPECT_EQ(CutHostText(greek, 5), "ab\xCE\xB1");
  // E9 followed by E9 is not valid UTF-8, so this host text is cut at exactly five bytes.
  EXPECT_EQ(CutHostText("caf\xE9\xE9\xE9", 5), "caf\xE9\xE9");
}

}  // namespace
}  // namespace zeb::server
