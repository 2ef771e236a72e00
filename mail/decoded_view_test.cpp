// The decoded view's layout, its cut at the limit, and the reply's text.
#include "mail/decoded_view.h"

#include <gtest/gtest.h>

#include "mail/reply_text.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Checks the view and the reply text on Readings filled in by hand, so no message is parsed here.
// Sample supplies the common one, and tests change their own copy of it where they need other
// values. The view tests compare layout, cut and sizes; the ReplyText tests cover addressee,
// subject and quoting, including their limits.
Reading Sample() {
  Reading reading;
  reading.headers = {{"From", "Ann Lee <ann@example.org>"},
                     {"Subject",
                      "Gr\xC3\xBC\xC3\x9F"
                      "e"}};
  reading.text = "line one\n\nline two\n";
  // 12 * 1024 bytes come out as "12 KB", and 1258291 is 1.2 times 1048576 rounded down, hence "1.2
  // MB".
  reading.attachments = {{1, "report.pdf", "application/pdf", 12 * 1024},
                         {2, "photo.jpg", "image/jpeg", 1258291}};
  reading.replyTo = "Ann Lee <ann@example.org>";
  reading.fromName = "Ann Lee";
  reading.subject =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  reading.date = "Mon, 4 Jan 2027 09:00:00 +0100";
  return reading;
}

TEST(DecodedView, LayoutOfHeadersTextAndAttachments) {
  const std::string rule(42, '='), dashes(42, '-');
  // The sample's text ends with a line feed, and the empty line before the dashes comes from the
  // list's own leading line feed.
  EXPECT_EQ(DecodedViewText(Sample(), "x.001"),
            rule +
                "\nFrom: Ann Lee <ann@example.org>\nSubject: Gr\xC3\xBC\xC3\x9F"
                "e\n" +
                rule + "\n\nline one\n\nline two\n\n" + dashes +
                "\n2 attached files. Save them with \"Detach attached file\".\n"
                "  1  report.pdf  application/pdf  12 KB\n"
                "  2  photo.jpg  image/jpeg  1.2 MB\n");
  // Going from two attachments to one and then to none covers the singular wording and the view
  // that ends with its text.
  Reading plain = Sample();
  plain.attachments.resize(1);
  EXPECT_NE(DecodedViewText(plain, "x").find("1 attached file. Save it with"), std::string::npos);
  plain.attachments.clear();
  EXPECT_TRUE(DecodedViewText(plain, "x").ends_with("line two\n"));
}

TEST(DecodedView, CutAfterTheLineThatPassesTheLimitCountingCharacters) {
  Reading reading;
  reading.headers = {{"From", "a"}};  // 8 characters with its line end
  for (int i = 0; i < 10; ++i)
    reading.text += "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9" + std::to_string(i) + "\n";  // 6 each
  // The limit is 27. The header and three text lines make 8 + 18 = 26, still within it; the
  // fourth, the one ending in 3, makes 32 and is the last shown. Counted in bytes a text line
  // would be 10, and the view would already end after the second.
  const std::string view = DecodedViewText(reading, "C:\\MAIL\\X.001", 8 + 6 * 3 + 1);
  EXPECT_NE(view.find("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                      "3\n\n[The mail goes on"),
            std::string::npos)
      << view;
  EXPECT_EQ(view.find("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                      "4"),
            std::string::npos);
  // There are no attachments, so the notice closes the view.
  EXPECT_TRUE(view.ends_with("saved on disk as C:\\MAIL\\X.001]\n")) << view;
}

TEST(DecodedView, SizeTexts) {
  // The values sit on both sides of the unit changes: 1023 * 1024 still shows in KB, and
  // 1610612736 is 1.5 times 1024 cubed.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},           {999, "999 bytes"},  {1024, "1 KB"},
      {1023 * 1024, "1023 KB"}, {1258291, "1.2 MB"}, {12 * 1048576ull, "12 MB"},
      {1610612736ull, "1.5 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(ReplyText, AddresseeSubjectAndQuote) {
  const ReplyText reply = ReplyTo(Sample());
  EXPECT_EQ(reply.to, "Ann Lee <ann@example.org>");
  EXPECT_EQ(reply.subject,
            "Re: Gr\xC3\xBC\xC3\x9F"
            "e");
  // The empty line is quoted as ">" alone, without a blank after it.
  EXPECT_EQ(reply.quoted,
            "On Mon, 4 Jan 2027 09:00:00 +0100, Ann Lee wrote:\n> line one\n>\n> line two\n");
  // A subject that already begins with the mark, here in capitals, gets no second one.
  EXPECT_EQ(ReplySubject("RE: done"), "RE: done");
  EXPECT_EQ(ReplySubject("Report"), "Re: Report");
}

TEST(ReplyText, LongAddresseesAndSubjectsAreCut) {
  Reading reading = Sample();
  // The second address has 112 characters. The list is expected to end after the first address,
  // not in the middle of the second.
  reading.replyTo = "Ann Lee <ann@example.org>, " + std::string(100, 'b') + "@example.org";
  EXPECT_EQ(ReplyTo(reading).to, "Ann Lee <ann@example.org>");
  // Here the first address is itself too long with its display name. What remains is the bare
  // address of 76 characters, and the short one after it goes too.
  reading.replyTo = std::string(100, 'x') + " <" + std::string(70, 'y') + "@e.org>, z@e.org";
  EXPECT_EQ(ReplyTo(reading).to, std::string(70, 'y') + "@e.org");
  reading.subject.clear();
  for (int i = 0; i < 60; ++i) reading.subject += "\xC3\xA9";
  // Doubling gives 120 characters in 240 bytes, so the check below shows that the limit counts
  // characters.
  reading.subject += reading.subject;
  EXPECT_EQ(Utf8Length(ReplyTo(reading).subject), kMaxReplySubject);
  // With no date the opening line loses its "On ..." part and starts with the name.
  reading.date.clear();
  EXPECT_TRUE(ReplyTo(reading).quoted.starts_with("Ann Lee wrote:\n"));
}

TEST(ReplyText, QuotingEndsAfterTheLineThatPassesTheLimit) {
  Reading reading = Sample();
  reading.text.clear();
  for (int i = 0; i < 3000; ++i) reading.text += "0123456789\n";  // 13 quoted with "> " and LF
  const ReplyText reply = ReplyTo(reading);
  std::size_t lines = 0;
  for (const char c : reply.quoted) lines += c == '\n';
  // One line is taken off for the opening "wrote:" line. kQuoteLimit / 13 quoted lines fit within
  // the limit and one more passes it. The 3000 lines make 39000 quoted characters, which has to
  // stay above kQuoteLimit for the cut to happen.
  EXPECT_EQ(lines - 1, kQuoteLimit / 13 + 1);
}

}  // namespace
}  // namespace zeb::mail
