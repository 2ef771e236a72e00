// The failure notice that takes a message the transport could not hand on
// back to its sender: a delivery status notification (RFC 3464), filed in
// the caller's own folder, where the mail list shows it as
// " Mail Delivery System  Undelivered: <subject>".
//
//   From: Mail Delivery System <MAILER-DAEMON@<domain>>
//   To: <sender>
//   Subject: Undelivered: <the message's subject>   (RFC 2047 words when it
//                                                     is not plain ASCII)
//   Date, Message-ID, Auto-Submitted: auto-replied, MIME-Version
//   Content-Type: multipart/report; report-type=delivery-status;
//                 boundary="ZEB-notice-<id>"
//
//   part 1  text/plain; charset=us-ascii   what failed and why, in words
//   part 2  message/delivery-status        Reporting-MTA, Arrival-Date; then
//                                          for each failed recipient:
//                                          Final-Recipient, Action: failed,
//                                          Status, Diagnostic-Code,
//                                          Last-Attempt-Date
//   part 3  text/rfc822-headers            the message's header lines as it
//                                          was posted (without its leading
//                                          "From " envelope line; 8bit when
//                                          it holds 8-bit text)
//
// Lines end in LF, as in the messages the server module writes. Texts from
// the message and from other programs are cut to one line of printable
// ASCII where a header or the text part carries them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site/transport/retry_record.h"

namespace zeb::site {

// Header lines quoted beyond this are left out (whole lines only).
inline constexpr std::size_t kMaxQuotedHeader = 16 * 1024;

struct FailedRecipient {
  std::string address;  // Final-Recipient
  std::string reason;   // why, in words (one line): Diagnostic-Code
  int exitCode = 0;     // the failure's <sysexits.h> code: the Status
};

struct NoticeFacts {
  std::string domainName;  // the site's: MAILER-DAEMON@<domain>, Reporting-MTA
  std::string sender;      // the caller's address: To
  std::vector<FailedRecipient> recipients;
  std::string_view message;  // the message, or at least its header
  WallTime posted;           // Arrival-Date
  WallTime now;              // Date, Last-Attempt-Date
  std::string uniqueId;      // letters and digits: Message-ID, boundary
};

std::string FailureNotice(const NoticeFacts& facts);

// The RFC 3463 status of a failure: 5.1.1 no such user, 5.1.2 no such
// site, 5.1.3 an address the way cannot carry (EX_USAGE), 5.6.0 a bad
// message, 4.4.7 given up after retrying, else 5.3.0.
const char* DeliveryStatus(int exitCode);

// The message's header as part 3 quotes it.
std::string QuotedHeader(std::string_view message);

// "Tue, 23 Dec 2026 22:11:27 +0000".
std::string MailDate(WallTime when);

}  // namespace zeb::site
