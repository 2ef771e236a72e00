// Header texts as a reader means them: encoded words in any charset,
// folding undone, raw 8-bit text in UTF-8 or the Windows set.
#include "mail/header_text.h"

#include <gtest/gtest.h>

namespace zeb::mail {
namespace {

TEST(HeaderText, EncodedWordsInAnyCharsetAndFoldingUndone) {
  struct Case {
    std::string_view raw;
    std::string_view decoded;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"=?utf-8?B?0J/RgNC40LLQtdGC?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"=?koi8-r?B?8NLJ18XU?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"=?iso-8859-1?q?J=F6rg?= and =?windows-1252?Q?=93hi=94?=",
       "J\xC3\xB6rg and \xE2\x80\x9Chi\xE2\x80\x9D"},
      {"=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},
      {"a long\n subject\n\tfolded", "a long subject folded"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"=?iso-2022-jp?B?GyRCJEskWyRzGyhC?=", "\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93"},
      // Neighbouring base64 words with padding, as Python's email package
      // folds a long subject: nothing after the first '=' is lost.
      {"=?utf-8?b?YQ==?= =?utf-8?b?Yg==?=", "ab"},
      {"=?utf-8?b?5pys5ZGo5oql?=\n =?utf-8?b?5ZGK?=", "\xE6\x9C\xAC\xE5\x91\xA8\xE6\x8A\xA5\xE5\x91\x8A"},
      {"=?utf-8?b?0J/RgA==?= =?utf-8?b?0LjQsg==?=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2"},
      // A character split between two words comes back whole.
      {"=?utf-8?b?0A==?= =?utf-8?b?nw==?=", "\xD0\x9F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodedHeaderText(c.raw), c.decoded) << c.raw;
  }
}

}  // namespace
}  // namespace zeb::mail
