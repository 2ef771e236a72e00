// The failure notice as a mail reader sees it: Python's email package reads
// it without a single defect, as a delivery status notification whose
// parts say what failed and why and quote the message's header, for the
// message the server module writes and for awkward ones.
#include "site/transport/failure_notice.h"

#include <sysexits.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::site {
namespace {

using std::chrono::seconds;

// The message is held as a view, so the text given here must live until FailureNotice has read it;
// the tests pass a named string, a case's member or a literal. The two times lie 61 seconds apart,
// so that Arrival-Date and Date can't be taken for each other. The id makes the boundary
// "ZEB-notice-K3X9QZ2A17", which one of the awkward messages carries as a header line.
NoticeFacts Facts(std::string_view message) {
  return {.domainName = "mybbs.example",
          .sender = "annlee@mybbs.example",
          .recipients = {{"bob@example.org", "this site hands mail only to its own callers",
                          EX_NOHOST}},
          .message = message,
          .posted = WallTime(seconds(1'798'063'200)),  // Wed, 23 Dec 2026 22:00:00
          .now = WallTime(seconds(1'798'063'261)),
          .uniqueId = "K3X9QZ2A17"};
}

// What check_notice.py prints for the notice.
std::string ReadByPython(const std::string& notice) {
  testing::TempDir dir;
  testing::WriteText(dir / "notice", notice);
  const testing::CommandResult run =
      testing::RunCommand("/usr/bin/python3", {ZEB_TEST_CHECK_NOTICE, dir / "notice"});
  // EXPECT, not ASSERT: a function that returns a value can't use the fatal form. The test goes on
  // with whatever was printed, and the script's error text stands beside the failure.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

// The value of the first line that starts with the key. The leading LF in the search ties the key
// to a line's start, so "type" does not match inside "report-type"; callers therefore put an LF
// before the whole output to make its first line findable. An absent key gives "(no <key>)", which
// shows up in the failed comparison.
std::string Line(const std::string& printed, const std::string& key) {
  const std::size_t at = printed.find("\n" + key + " ");
  if (at == std::string::npos) return "(no " + key + ")";
  // Steps over the LF, the key and the blank: for "\ntype multipart/report" the match is at 0 and
  // the value starts at 0 + 4 + 2 = 6.
  const std::size_t start = at + key.size() + 2;
  return printed.substr(start, printed.find('\n', start) - start);
}

TEST(FailureNotice, TheServersMessageComesBackAsADeliveryStatusNotification) {
  const std::string message = testing::ReadText(ZEB_TEST_GATEWAY_TESTDATA "/message_plain.eml");
  // Stops here when the sample could not be read, since the header cut out below needs its line
  // ends.
  ASSERT_FALSE(message.empty());
  const std::string printed = "\n" + ReadByPython(FailureNotice(Facts(message)));
  EXPECT_EQ(printed.find("\ndefect"), std::string::npos) << printed;
  EXPECT_EQ(Line(printed, "type"), "multipart/report");
  EXPECT_EQ(Line(printed, "report-type"), "delivery-status");
  EXPECT_EQ(Line(printed, "from"), "Mail Delivery System <MAILER-DAEMON@mybbs.example>");
  EXPECT_EQ(Line(printed, "to"), "annlee@mybbs.example");
  EXPECT_EQ(Line(printed, "subject"), "Undelivered: Greetings");
  EXPECT_EQ(Line(printed, "auto-submitted"), "auto-replied");
  EXPECT_EQ(Line(printed, "parts"), "text/plain message/delivery-status text/rfc822-headers");
  // The script prints the text part as one line with "|" for each line end, so "||" is the empty
  // line before the list of recipients.
  EXPECT_NE(Line(printed, "text")
                .find("Your message could not be delivered to:||"
                      "    bob@example.org: this site hands mail only to its "
                      "own callers|"),
            std::string::npos)
      << printed;
  EXPECT_EQ(Line(printed, "reporting-mta"), "dns; mybbs.example");
  EXPECT_EQ(Line(printed, "final-recipient"), "rfc822; bob@example.org");
  EXPECT_EQ(Line(printed, "action"), "failed");
  // EX_NOHOST from Facts, turned into a status by DeliveryStatus.
  EXPECT_EQ(Line(printed, "status"), "5.1.2");
  EXPECT_EQ(Line(printed, "diagnostic-code"),
            "X-ZEB-Mail; this site hands mail only to its own callers");
  // The header as posted, without the mbox envelope line and the body.
  const std::string header =
      message.substr(message.find('\n') + 1, message.find("\n\n") - message.find('\n'));
  // The length above keeps the LF of the last header line and leaves out the empty line. With the
  // envelope's LF at 40 and the "\n\n" at 300, the cut starts at 41 and is 260 long, so it ends
  // with the LF at 300.
  std::string quoted = header;
  for (char& c : quoted) c = c == '\n' ? '|' : c;
  EXPECT_EQ(Line(printed, "headers"), quoted);
}

TEST(FailureNotice, AwkwardMessagesStillGiveANoticeWithoutDefects) {
  struct Case {
    const char* what;
    std::string message;
    const char* subject;
    const char* headers;
  };
  // The literals break off after \xDF because a hex escape takes in all hex digits that follow,
  // and the "e" of the next word is one. In Windows-1252 FC and DF are the two letters that UTF-8
  // writes as C3 BC and C3 9F. The message without an empty line is all header and must be quoted
  // to its end. The boundary case holds only if the quoted line does not close the report early:
  // all three parts must be there and the line must come back in the third.
  const Case cases[] = {
      {"an 8-bit subject in the system's character set",
       "From: ann@mybbs.example\nSubject: Gr\xFC\xDF"
       "e aus M\xFCnchen, lange Zeile mit Text\n\nx\n",
       "Undelivered: Gr\xC3\xBC\xC3\x9F"
       "e aus M\xC3\xBC"
       "nchen, lange Zeile mit Text",
       // (printed as UTF-8 from the part's Windows-1252 bytes)
       "From: ann@mybbs.example|Subject: Gr\xC3\xBC\xC3\x9F"
       "e aus M\xC3\xBC"
       "nchen, lange Zeile "
       "mit Text|"},
      {"CR LF line ends and a bare CR", "Subject: Hi\r\nX-Odd: a\rb\r\n\r\nbody\r\n",
       "Undelivered: Hi", "Subject: Hi|X-Odd: a?b|"},
      {"no subject and no body", "From: ann@mybbs.example\n", "Undelivered Mail Returned to Sender",
       "From: ann@mybbs.example|"},
      {"a header line that is the notice's boundary",
       "Subject: x\n--ZEB-notice-K3X9QZ2A17--\n\nbody\n", "Undelivered: x",
       "Subject: x|--ZEB-notice-K3X9QZ2A17--|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printed = "\n" + ReadByPython(FailureNotice(Facts(c.message)));
    EXPECT_EQ(printed.find("\ndefect"), std::string::npos) << printed;
    EXPECT_EQ(Line(printed, "subject"), c.subject);
    EXPECT_EQ(Line(printed, "parts"), "text/plain message/delivery-status text/rfc822-headers");
    EXPECT_EQ(Line(printed, "headers"), c.headers);
  }
}

TEST(FailureNotice, EachFailedRecipientHasItsOwnReport) {
  // Facts supplies one recipient; the list is replaced as a whole below, the rest of the facts
  // stay.
  NoticeFacts facts = Facts("Subject: to three\n\nx\n");
  facts.recipients = {{"carl@example.net", "sendmail exited with 67", EX_NOUSER},
                      {"dora@example.net", "it could not be handed on for 5 days", EX_TEMPFAIL}};
  const std::string printed = "\n" + ReadByPython(FailureNotice(facts));
  EXPECT_EQ(printed.find("\ndefect"), std::string::npos) << printed;
  // Searched as one block, because Line would find just the first recipient's fields. It also
  // proves that the reports keep the order of the list and that each status stays with its own
  // address: 5.1.1 for EX_NOUSER, 4.4.7 for EX_TEMPFAIL.
  EXPECT_NE(printed.find("\nfinal-recipient rfc822; carl@example.net\naction failed\nstatus 5.1.1\n"
                         "diagnostic-code X-ZEB-Mail; sendmail exited with 67\n"
                         "final-recipient rfc822; dora@example.net\naction failed\nstatus 4.4.7\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(Line(printed, "text")
                .find("    carl@example.net: sendmail exited with 67|"
                      "    dora@example.net: it could not be handed on for 5 days|"),
            std::string::npos)
      << printed;
}

TEST(FailureNotice, TheStatusNamesTheKindOfFailure) {
  // The last two codes have no status of their own and fall to the general 5.3.0.
  const std::pair<int, const char*> cases[] = {
      {EX_NOUSER, "5.1.1"},   {EX_NOHOST, "5.1.2"},      {EX_DATAERR, "5.6.0"},
      {EX_TEMPFAIL, "4.4.7"}, {EX_UNAVAILABLE, "5.3.0"}, {EX_SOFTWARE, "5.3.0"},
  };
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
  // addresses.
  for (const auto& [code, status] : cases) EXPECT_STREQ(DeliveryStatus(code), status) << code;
  EXPECT_EQ(MailDate(WallTime(seconds(1'798'063'261))), "Wed, 23 Dec 2026 22:01:01 +0000");
}

}  // namespace
}  // namespace zeb::site
