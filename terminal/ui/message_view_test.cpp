// The reader's two views and the reply of a message file, over small
// message fixtures written to a temporary directory: which header lines
// the partial view shows, where the rules go, how long lines and long
// messages are cut, and what a reply takes, quotes and cuts.
#include "terminal/ui/message_view.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zeb::terminal {
namespace {

const std::string kRule(42, '=');

class MessageViewTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& message) {
    const std::string path = dir_ / ("m" + std::to_string(++count_) + ".001");
    testing::WriteText(path, message);
    return path;
  }
  MessageView View(const std::string& message, bool full) {
    MessageView view;
    EXPECT_TRUE(BuildMessageView(Write(message).c_str(), full, view));
    return view;
  }

  testing::TempDir dir_;
  int count_ = 0;
};

TEST_F(MessageViewTest, ThePartialViewShowsTheFirstFromSubjectAndDateAmongTheRules) {
  struct Case {
    const char* what;
    std::string message;
    std::string shown;
  } cases[] = {
      {"the three lines in file order, others left out",
       "Received: by x\nDate: Mon, 1 Jan\nFrom: ann@example.org\nTo: bob\nSubject: Hi\n\nbody\n",
       kRule + "\r\nDate: Mon, 1 Jan\r\nFrom: ann@example.org\r\nSubject: Hi\r\n" + kRule +
           "\r\n\r\nbody\r\n"},
      {"header names in any case; not 'From :' nor the envelope line",
       "From ann Mon Jan 1\nFrom : x\nfrom: ann@example.org\nSUBJECT: loud\n\nb\n",
       kRule + "\r\nfrom: ann@example.org\r\nSUBJECT: loud\r\n" + kRule + "\r\n\r\nb\r\n"},
      {"only the first of two Subject lines",
       "Subject: one\nSubject: two\n\nb\n", kRule + "\r\nSubject: one\r\n" + kRule + "\r\n\r\nb\r\n"},
      {"no empty line: only the first rule and the lines found",
       "From: a\nSubject: s\nX-Other: y\n", kRule + "\r\nFrom: a\r\nSubject: s\r\n"},
      {"a header that ends the file: no second rule", "From: a\n\n", kRule + "\r\nFrom: a\r\n"},
      {"a last line without LF still gets CR LF", "Subject: s\n\nlast", kRule + "\r\nSubject: s\r\n" +
                                                                            kRule + "\r\n\r\nlast\r\n"},
  };
  for (const Case& c : cases) {
    const MessageView view = View(c.message, false);
    EXPECT_EQ(view.text, c.shown) << c.what;
    EXPECT_FALSE(view.mime) << c.what;
  }
}

TEST_F(MessageViewTest, LongLinesComeInPiecesOf511AndLongMessagesEndAfter50000) {
  const std::string line(1200, 'x');
  const MessageView pieces = View("Subject: s\n\n" + line + "\n", true);
  EXPECT_EQ(pieces.text, "Subject: s\r\n\r\n" + std::string(511, 'x') + "\r\n" +
                             std::string(511, 'x') + "\r\n" + std::string(178, 'x') + "\r\n");

  // Body lines of 99 characters: 101 shown with CR LF. The full view counts
  // what it shows: 17 for the header and the empty line, then 101 a line,
  // so the 495th body line (17 + 495 * 101 = 50012) is the last. The
  // partial view counts each line as read plus 2 (102) after the header
  // line (16) and the second rule (47): the 490th (63 + 490 * 102 = 50043)
  // is the last, and it shows 44 + 15 + 46 + 490 * 101 characters.
  std::string message = "Subject: long\n\n";
  for (int i = 0; i < 1000; ++i) message += std::string(99, 'a' + i % 26) + "\n";
  EXPECT_EQ(View(message, true).text.size(), 50012u);
  EXPECT_EQ(View(message, false).text.size(), 49595u);
}

TEST_F(MessageViewTest, LinesInTheWindowsSetOrInUtf8ShowInUtf8AndKeepTheirCharactersWhole) {
  // A Windows-1252 line shows as it always did, character for character.
  EXPECT_EQ(View("Subject: Gr\xFC\xDF" "e \x93hi\x94\n\nJ\xF6rg\n", true).text,
            "Subject: Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x9Chi\xE2\x80\x9D\r\n\r\nJ\xC3\xB6rg\r\n");
  // A UTF-8 line of 300 Cyrillic letters (600 bytes) is cut at 510 bytes,
  // not through the letter that the 511th byte begins.
  std::string letters;
  for (int i = 0; i < 300; ++i) letters += "\xD0\x96";
  const MessageView view = View("Subject: s\n\n" + letters + "\n", true);
  EXPECT_EQ(view.text, "Subject: s\r\n\r\n" + letters.substr(0, 510) + "\r\n" +
                           letters.substr(510) + "\r\n");
}

TEST_F(MessageViewTest, OnlyAMimeVersionLineInTheHeaderMakesAMimeMessage) {
  EXPECT_TRUE(View("MIME-Version: 1.0\nSubject: s\n\nb\n", false).mime);
  EXPECT_TRUE(View("mime-version: 1.0\n\nb\n", true).mime);
  EXPECT_FALSE(View("Subject: s\n\nMIME-Version: 1.0\n", false).mime);
}

TEST_F(MessageViewTest, AReplyTakesTheFromAndSubjectAndQuotesTheBody) {
  struct Case {
    const char* what;
    std::string message;
    ReplyText reply;
  } cases[] = {
      {"plain", "From: Ann <ann@example.org>\nSubject: Lunch\n\nhello\n\nbye\n",
       {"Ann <ann@example.org>", "Re: Lunch", ">hello\r\n>\r\n>bye\r\n"}},
      {"a subject that starts with re: stays", "Subject: RE:Hello\n\nb\n", {"", "RE:Hello", ">b\r\n"}},
      {"a two-character subject", "Subject: Re\n\n", {"", "Re: Re", ""}},
      {"an empty subject and no From", "Subject: \n\n", {"", "Re: ", ""}},
      {"no Subject at all", "From: a@b\n\n", {"a@b", "Re: ", ""}},
      {"the first of two Subjects", "Subject: one\nSubject: two\n\n", {"", "Re: one", ""}},
      {"no empty line: nothing quoted", "From: a@b\nSubject: s\nx\n", {"a@b", "Re: s", ""}},
  };
  for (const Case& c : cases) {
    ReplyText reply;
    ASSERT_TRUE(BuildReply(Write(c.message).c_str(), reply)) << c.what;
    EXPECT_EQ(reply.to, c.reply.to) << c.what;
    EXPECT_EQ(reply.subject, c.reply.subject) << c.what;
    EXPECT_EQ(reply.quoted, c.reply.quoted) << c.what;
  }
}

TEST_F(MessageViewTest, QuotingEndsAfterTheLineThatPasses25000) {
  std::string message = "Subject: s\n\n";
  for (int i = 0; i < 1000; ++i) message += std::string(97, 'q') + "\n";
  // Each line counts as read with its '>' plus 2 (101) and shows as 100
  // characters: the 248th line (248 * 101 = 25048) is the last quoted.
  ReplyText reply;
  ASSERT_TRUE(BuildReply(Write(message).c_str(), reply));
  EXPECT_EQ(reply.quoted.size(), 24800u);
}

TEST_F(MessageViewTest, ALongFromOrSubjectIsCutWhole) {
  struct Case {
    const char* what;
    std::string from;
    std::string subject;
    std::string to;
    std::string replySubject;
  } cases[] = {
      {"a long name before a short address gives the address",
       std::string(90, 'N') + " <ann@example.org>", "s", "ann@example.org", "Re: s"},
      {"a long bare address is cut at 79", std::string(100, 'a'), "s", std::string(79, 'a'), "Re: s"},
      {"a subject is cut at 99 and loses the blanks the cut leaves", "a@b",
       std::string(97, 's') + "  tail", "a@b", "Re: " + std::string(97, 's')},
      {"a UTF-8 character is not split", "a@b", std::string(98, 's') + "\xC3\xA9z", "a@b",
       "Re: " + std::string(98, 's')},
      {"an encoded word is not split", "a@b",
       std::string(80, 's') + " =?utf-8?q?caf=C3=A9_au_lait?=", "a@b",
       "Re: " + std::string(80, 's')},
  };
  for (const Case& c : cases) {
    ReplyText reply;
    ASSERT_TRUE(BuildReply(Write("From: " + c.from + "\nSubject: " + c.subject + "\n\n").c_str(),
                           reply))
        << c.what;
    EXPECT_EQ(reply.to, c.to) << c.what;
    EXPECT_EQ(reply.subject, c.replySubject) << c.what;
    EXPECT_LE(reply.to.size(), kMaxReplyFrom) << c.what;
    EXPECT_LE(reply.subject.size(), kMaxReplySubject + 4) << c.what;
  }
}

TEST_F(MessageViewTest, AFileThatDoesNotOpenGivesNothing) {
  MessageView view;
  ReplyText reply;
  EXPECT_FALSE(BuildMessageView((dir_ / "missing.001").c_str(), false, view));
  EXPECT_FALSE(BuildReply((dir_ / "missing.001").c_str(), reply));
}

}  // namespace
}  // namespace zeb::terminal
