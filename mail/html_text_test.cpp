// The HTML-to-text rules of html_text.h, one row a rule.
#include "mail/html_text.h"

#include <gtest/gtest.h>

#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

TEST(HtmlText, RulesOfTheLayout) {
  struct Case {
    const char* rule;
    const char* html;
    const char* text;
  };
  const Case cases[] = {
      {"paragraphs apart", "<p>one</p><p>two</p>", "one\n\ntwo\n"},
      {"div a line", "<div>one</div><div>two</div>", "one\ntwo\n"},
      {"br a break", "a<br>b<br><br>c", "a\nb\n\nc\n"},
      {"headings alone", "x<h2>Title</h2>y", "x\n\nTitle\n\ny\n"},
      {"bullets", "<ul><li>a</li><li>b</li></ul>", "* a\n* b\n"},
      {"numbers from start", "<ol start=3><li>a<li>b</ol>", "3. a\n4. b\n"},
      {"nested list", "<ul><li>a<ul><li>b</li></ul></li></ul>", "* a\n  * b\n"},
      {"link text and url", "<a href='http://x.org/a'>the page</a>", "the page <http://x.org/a>\n"},
      {"url alone", "<a href='http://x.org/'>http://x.org/</a>", "http://x.org/\n"},
      {"mailto alone", "<a href='mailto:a@b.org'>a@b.org</a>", "a@b.org\n"},
      {"anchor only text", "<a href='#top'>up</a>", "up\n"},
      {"image alt", "<img src='http://x/y.png' alt='Logo'>", "[Logo]\n"},
      {"image without alt", "a<img src='http://x/t.gif'>b", "ab\n"},
      {"table rows", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
       "a  b\nc\n"},
      {"pre kept", "<pre>  a\n   b  c</pre>", "  a\n   b  c\n"},
      {"dropped", "<head><title>t</title><style>s{}</style></head><script>x</script>body",
       "body\n"},
      {"entities", "&lt;&amp;&gt; &eacute; &#x263A;", "<&> \xC3\xA9 \xE2\x98\xBA\n"},
      {"whitespace collapsed", "  a \n\t b  ", "a b\n"},
      {"nbsp a blank, zero widths gone", "a&nbsp;b&zwnj;c&#8203;d", "a bcd\n"},
      {"blockquote", "<blockquote><p>q1</p><p>q2</p></blockquote>", "> q1\n>\n> q2\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.rule;
}

TEST(HtmlText, LongParagraphsWrapAtBlanksWithin76Characters) {
  std::string words;
  for (int i = 0; i < 100; ++i) words += "w\xC3\xB6rd" + std::to_string(i) + " ";
  const std::string text = HtmlToText("<p>" + words + "</p><p>" + std::string(100, 'x') + "</p>");
  std::size_t lines = 0;
  for (std::size_t at = 0, lf; (lf = text.find('\n', at)) != std::string::npos; at = lf + 1) {
    const std::string line = text.substr(at, lf - at);
    if (line.find('x') == std::string::npos) {
      EXPECT_LE(Utf8Length(line), kHtmlWrapWidth) << line;
    } else {
      EXPECT_EQ(line, std::string(100, 'x'));  // a longer word stands whole
    }
    ++lines;
  }
  EXPECT_GT(lines, 10u);
  EXPECT_NE(text.find("w\xC3\xB6rd99"), std::string::npos);
}

}  // namespace
}  // namespace zeb::mail
