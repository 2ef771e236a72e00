// A hostile message cannot exhaust the reader: deep nesting of multiparts,
// of forwarded messages and of HTML, and very many parts, are read (under
// the sanitizers too, whose stack frames are large) and what lies beyond
// the limits is named in a notice.
#include <gtest/gtest.h>
#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mail/decoded_view.h"
#include "mail/html_bounds.h"
#include "mail/html_text.h"
#include "mail/mail_message.h"

namespace zeb::mail {
namespace {

// About 1 MB: `levels` multiparts inside each other, a text at the bottom.
std::string NestedMultiparts(int levels) {
  std::string message = "MIME-Version: 1.0\nSubject: deep\n";
  for (int i = 0; i < levels; ++i) {
    message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(i) + "\"\n\n--b" +
               std::to_string(i) + "\n";
  }
  message += "Content-Type: text/plain\n\nat the bottom\n";
  for (int i = levels - 1; i >= 0; --i) message += "--b" + std::to_string(i) + "--\n";
  return message;
}

TEST(ReadingLimits, TwentyThousandNestedMultipartsAreReadWithANotice) {
  const std::string bytes = NestedMultiparts(20000);
  EXPECT_GT(bytes.size(), 1000000u);
  const Message message = Message::FromBytes(bytes);
  EXPECT_NE(message.reading().text.find("more parts are not shown]"), std::string::npos);
  EXPECT_FALSE(DecodedViewText(message.reading(), "deep.001").empty());
}

TEST(ReadingLimits, DeeplyForwardedMessagesAreReadWithANotice) {
  std::string bytes = "MIME-Version: 1.0\nSubject: outer\n";
  for (int i = 0; i < 30000; ++i) bytes += "Content-Type: message/rfc822\n\nSubject: inner\n";
  bytes += "Content-Type: text/plain\n\nhello\n";
  const Message message = Message::FromBytes(bytes);
  EXPECT_NE(message.reading().text.find("more parts are not shown]"), std::string::npos);
  EXPECT_NE(message.reading().text.find("---------- Forwarded message ----------"),
            std::string::npos);
}

TEST(ReadingLimits, PartsBeyondTheLimitAreCountedInTheNotice) {
  std::string bytes = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n\n";
  const int parts = static_cast<int>(kMaxParts) + 500;
  for (int i = 0; i < parts; ++i) {
    bytes += "--x\nContent-Type: application/octet-stream\n\npart " + std::to_string(i) + "\n";
  }
  bytes += "--x--\n";
  const Message message = Message::FromBytes(bytes);
  // The multipart itself is the first part walked.
  EXPECT_EQ(message.reading().attachments.size(), kMaxParts - 1);
  EXPECT_NE(message.reading().text.find("[501 more parts are not shown]"), std::string::npos)
      << message.reading().text;
}

TEST(ReadingLimits, TwoHundredThousandNestedDivsBecomeText) {
  std::string html = "<html><body>";
  for (int i = 0; i < 200000; ++i) html += "<div>";
  html += "deep words";
  for (int i = 0; i < 200000; ++i) html += "</div>";
  const std::string text = HtmlToText(html);
  EXPECT_NE(text.find("deep words"), std::string::npos);

  const std::string message =
      "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n" + html + "\n";
  EXPECT_NE(Message::FromBytes(message).reading().text.find("deep words"), std::string::npos);
}

TEST(ReadingLimits, ManyAttributesInATagAreCut) {
  std::string html = "<p ";
  for (int i = 0; i < 200000; ++i) html += "a" + std::to_string(i) + " ";
  html += ">still read</p>";
  const std::string bounded = BoundedHtml(html);
  EXPECT_LT(bounded.size(), 1000u);
  EXPECT_NE(HtmlToText(html).find("still read"), std::string::npos);
}

// Blocks gumbo takes, all given back at the end: gumbo's own release of a
// deep tree would recurse.
struct Blocks {
  std::set<void*> live;
  static void* Take(void* self, std::size_t size) {
    void* block = std::malloc(size);
    static_cast<Blocks*>(self)->live.insert(block);
    return block;
  }
  static void Give(void* self, void* block) {
    static_cast<Blocks*>(self)->live.erase(block);
    std::free(block);
  }
  ~Blocks() {
    for (void* block : live) std::free(block);
  }
};

// The depth of the tree gumbo builds, found without recursion.
std::size_t TreeDepth(const std::string& html) {
  Blocks blocks;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Blocks::Take;
  options.deallocator = &Blocks::Give;
  options.userdata = &blocks;
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());
  std::size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, std::size_t>> todo{{output->root, 1}};
  while (!todo.empty()) {
    const auto [node, depth] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, depth);
    if (node->type != GUMBO_NODE_ELEMENT) continue;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      todo.push_back({static_cast<const GumboNode*>(children.data[i]), depth + 1});
    }
  }
  return deepest;
}

// Nesting the bound must see through: elements closed by end tags that
// stand where the parser sees none (a comment, a script, an attribute
// value, text of SVG), or by end tags the parser ignores.
TEST(ReadingLimits, EndTagsTheParserDoesNotSeeDoNotHideNesting) {
  const char* disguises[] = {"<div><!-- </div> -->w",
                             "<div><script></div></script>w",
                             "<div><a title=\"</div>\">w",
                             "<span><div></span>w",
                             "<p><b class=x></p>w",
                             "<table><td><div></td></table>w",
                             "<svg><style><a b='</style></svg></a></style></svg>'>w"};
  for (const char* disguise : disguises) {
    std::string html;
    for (int i = 0; i < 4000; ++i) html += disguise;
    EXPECT_LE(TreeDepth(BoundedHtml(html)), 3 * kMaxHtmlNesting + 10) << disguise;
    const std::string text = HtmlToText(html);  // SVG's text is left out
    if (!std::string_view(disguise).starts_with("<svg")) {
      EXPECT_NE(text.find('w'), std::string::npos) << disguise;
    }
  }
}

TEST(ReadingLimits, HtmlThatClosesItsElementsIsNotCut) {
  std::string html;
  for (int i = 0; i < 5000; ++i) html += "<p>para <b>" + std::to_string(i) + "</b></p><li>x";
  EXPECT_EQ(BoundedHtml(html), html);
}

}  // namespace
}  // namespace zeb::mail
