// The failure notice; see failure_notice.h.
#include "site/transport/failure_notice.h"

#include <sysexits.h>

#include <ctime>

#include "platform/text/text.h"
#include "site/delivery/header_fields.h"

namespace zeb::site {
namespace {

// Builds the notice as one string from the facts given, without touching files. FailureNotice
// first cuts and cleans the quoted header, because both the boundary and the 8bit label depend on
// its text. It then joins the mail header, the text part, the status part and that quoted header.
// Failure reasons pass through PlainLine, so a line break in one cannot start a new field. The
// subject is encoded instead when it is not plain ASCII, and the quoted header keeps its 8-bit
// characters.
constexpr std::size_t kMaxReason = 900;       // a header line stays well under 998
constexpr std::size_t kMaxEncodedChunk = 20;  // bytes per encoded word: under 75 characters

// Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above 0x7F).
bool IsPrintableAscii(char c) {
  return c >= 0x20 && c < 0x7F;
}

// One line of printable ASCII, at most `limit` characters.
std::string PlainLine(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char c : text.substr(0, limit)) out += IsPrintableAscii(c) ? c : '?';
  return out;
}

bool IsAllPrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (!IsPrintableAscii(c)) return false;
  }
  return true;
}

// The text as RFC 2047 "Q" words in the system's character set, folded
// between words.
std::string EncodedWords(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += kMaxEncodedChunk) {
    // The line break and blank fold the header; readers drop the white space between neighbouring
    // encoded words, so the text joins up again.
    if (!out.empty()) out += "\n ";
    out += "=?windows-1252?Q?";
    for (const char c : text.substr(at, kMaxEncodedChunk)) {
      const auto byte = static_cast<unsigned char>(c);
      if (c == ' ') {
        out += '_';
      } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        out += c;
      } else {
        // Escapes everything else, including '=', '?' and '_', which have a meaning of their own
        // in Q words. The byte 0xFC becomes "=FC".
        out += {'=', kHex[byte >> 4], kHex[byte & 0xF]};
      }
    }
    out += "?=";
  }
  return out;
}

std::string NoticeSubject(std::string_view message) {
  std::string subject = HeaderField(message, "Subject").value_or("");
  // Tabs and line breaks become blanks first, so the trimming below needs to look for blanks only.
  for (char& c : subject) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  subject.erase(0, subject.find_first_not_of(' '));
  // For a subject of blanks only, the line above has erased everything; here npos + 1 wraps to 0,
  // which is harmless on an empty string.
  subject.erase(subject.find_last_not_of(' ') + 1);
  if (subject.empty()) return "Undelivered Mail Returned to Sender";
  return "Undelivered: " + (IsAllPrintableAscii(subject) ? subject : EncodedWords(subject));
}

std::string TextPart(const NoticeFacts& facts) {
  std::string text = "This is the mail system of " + facts.domainName +
                     ".\n"
                     "\n"
                     "Your message could not be delivered to:\n"
                     "\n";
  for (const FailedRecipient& recipient : facts.recipients) {
    text += "    " + recipient.address + ": " + PlainLine(recipient.reason, kMaxReason) + "\n";
  }
  return text + "\nThe header of your message follows at the end of this notice.\n";
}

// The line feed that opens each recipient's block makes the blank line which separates the groups
// of fields in a delivery report.
std::string StatusPart(const NoticeFacts& facts) {
  std::string status = "Reporting-MTA: dns; " + facts.domainName +
                       "\nArrival-Date: " + MailDate(facts.posted) + "\n";
  for (const FailedRecipient& recipient : facts.recipients) {
    status += "\nFinal-Recipient: rfc822; " + recipient.address +
              "\nAction: failed\nStatus: " + DeliveryStatus(recipient.exitCode) +
              "\nDiagnostic-Code: X-ZEB-Mail; " + PlainLine(recipient.reason, kMaxReason) +
              "\nLast-Attempt-Date: " + MailDate(facts.now) + "\n";
  }
  return status;
}

bool HasEightBit(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

const char* DeliveryStatus(int exitCode) {
  switch (exitCode) {
    case EX_NOUSER:
      return "5.1.1";
    case EX_NOHOST:
      return "5.1.2";
    case EX_USAGE:
      return "5.1.3";
    case EX_DATAERR:
      return "5.6.0";
    case EX_TEMPFAIL:
      return "4.4.7";
    // Takes every other code, such as EX_UNAVAILABLE, as a permanent failure.
    default:
      return "5.3.0";
  }
}

std::string MailDate(WallTime when) {
  const std::time_t seconds = when.time_since_epoch().count();
  std::tm utc{};
  // UTC, to match the fixed "+0000" below. The names come from tables because strftime's would
  // follow the locale.
  gmtime_r(&seconds, &utc);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return FormatString("%s, %d %s %d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                      kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// Copies line by line until the blank line that ends the header, the size limit or the end of the
// message, and gives each line a plain LF.
std::string QuotedHeader(std::string_view message) {
  if (message.substr(0, 5) == "From ") {
    const std::size_t end = message.find('\n');
    message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
  }
  std::string header;
  while (!message.empty()) {
    const std::size_t end = message.find('\n');
    std::string_view line = message.substr(0, end);
    message = end == std::string_view::npos ? std::string_view() : message.substr(end + 1);
    // Must come before the test for an empty line, or a blank line ending in CR LF would not end
    // the header.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The 1 is for the LF. With 16380 bytes held, a line of 3 just fits the 16384 and a line of 4
    // ends the quote, even if shorter lines follow.
    if (line.empty() || header.size() + line.size() + 1 > kMaxQuotedHeader) break;
    for (const char c : line) {
      // Tabs stay because they can begin a folded line.
      header += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F ? '?' : c;
    }
    header += '\n';
  }
  return header;
}

std::string FailureNotice(const NoticeFacts& facts) {
  const std::string header = QuotedHeader(facts.message);
  // Lengthens the boundary until the quoted header no longer contains it, since a match there
  // would end part 3 early. The loop ends because the header is finite.
  std::string boundary = "ZEB-notice-" + facts.uniqueId;
  while (header.find("--" + boundary) != std::string::npos) boundary += "-z";
  // The line feed put before each later use belongs to the delimiter in MIME, so a part's text
  // keeps its own last one.
  const std::string open = "--" + boundary + "\n";
  return "From: Mail Delivery System <MAILER-DAEMON@" + facts.domainName + ">\n" +
         "To: " + facts.sender + "\n" + "Subject: " + NoticeSubject(facts.message) + "\n" +
         "Date: " + MailDate(facts.now) + "\n" + "Message-ID: <" + facts.uniqueId + ".notice@" +
         facts.domainName + ">\n" + "Auto-Submitted: auto-replied\n" + "MIME-Version: 1.0\n" +
         "Content-Type: multipart/report; report-type=delivery-status;\n"
         "\tboundary=\"" +
         boundary + "\"\n" + "\n" + "This is a delivery status notification in MIME format.\n" +
         "\n" + open + "Content-Type: text/plain; charset=us-ascii\n" +
         "Content-Description: Notification\n" + "\n" + TextPart(facts) + "\n" + open +
         "Content-Type: message/delivery-status\n" + "Content-Description: Delivery report\n" +
         "\n" + StatusPart(facts) + "\n" + open + "Content-Type: text/rfc822-headers\n" +
         (HasEightBit(header) ? "Content-Transfer-Encoding: 8bit\n" : "") +
         "Content-Description: Undelivered message header\n" + "\n" + header + "\n--" + boundary +
         "--\n";
}

}  // namespace zeb::site
