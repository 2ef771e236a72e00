// The outgoing message: what a caller posted, written as an RFC 822 message
// with MIME headers, the data file of the posting's UUCP job.
//
// The header identifies the caller (NetID at the mail domain, with the
// caller's names or handle in a comment unless the caller holds "zebanon"),
// the site and the moment of posting: the Date line with the server's
// numeric zone, a Message-ID unique to the posting (its job number after the
// moment). Without an attachment the header is followed by the body, the
// signature and the tag line. With one, the message is multipart/mixed with
// the boundary "ZEB0123456789": the text part the terminal opened with the
// body, the attachment part as the terminal sent it, and a further
// text/plain part holding the signature and the tag line, then the closing
// boundary.
//
// The message reads on the Internet as the caller wrote it: every line ends
// in LF alone (the terminal's CR LF made LF), a text part holding 8-bit
// bytes is labelled with its set, windows-1252 or utf-8, one with a line
// over 998 octets goes quoted-printable (body_text.h), and names, handle,
// To, Subject, BBS name and the attachment's file name with 8-bit bytes are
// encoded in their set (header_words.h). The caller's texts are in the set
// PostBegin named, the host's (names, handle, BBSName, ZEBTagString) are
// read by the stored-text rule (text_charset.h); a part that joins texts of
// both sets (the body, the signature and the tag line) is UTF-8 throughout.
// A Windows-1252 posting whose host texts fit that set is written byte for
// byte as it always was; a message in plain ASCII keeps the form it always
// had.
//
// Header values that come from the caller or the host (To, Subject, names,
// handle, NetID) are written on one line: a CR or LF in them becomes a
// blank, so no value can add a header line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/files.h"

namespace zeb::server {

// The moment of a posting, broken down; taken once per posting.
struct Moment {
  int year = 1970;  // four digits
  int month = 1;    // 1 to 12
  int day = 1;      // day of the month
  int weekday = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int zoneMinutes = 0;  // east of UTC
};

Moment MomentNow();  // the server's local time

struct CallerNames {
  char firstName[80] = {};
  char lastName[80] = {};
  char handle[25] = {};
};

// "Wed, 5 Jan 2000 09:05:03", as the From line has it.
std::string DateText(const Moment& moment);
// "Wed, 5 Jan 2000 09:05:03 +0100", as the Date line has it.
std::string DateWithZone(const Moment& moment);

// The job number in the Message-ID has this many digits, so that a message
// is as long whatever its job: PostMessage writes it before the job has its
// number (the postage comes first) and fills the number in afterwards.
inline constexpr int kJobDigits = 5;
// "Message-ID: <1.01.1000105.090503.00017@domain>\n": the year counted from
// 1900, then the job number, which no other posting of the site has.
std::string MessageIdLine(const Moment& moment, std::int32_t job, std::string_view domain);

// The one address a To text gives: its first token holding "@", the
// separators being blank, tab, LF, '<', '>' and '"'; without such a token,
// the text up to the end of its first token.
std::string CleanAddress(std::string_view text);

// A value for a header line: CR and LF become blanks.
std::string HeaderValue(std::string_view text);

// Writes the message at the file's position with the job number in its
// Message-ID; *jobDigitsAt (when given) gets where the number's digits lie,
// counted from where the message starts. Clears the signature flag and
// deletes the attachment's temporary file. False when a write failed, and
// when the attachment's file could not be read whole: such a message would
// go out without the part it was posted with.
bool WriteMessage(std::uint32_t session, FileHandle file, const Moment& moment,
                  const CallerNames& names, std::int32_t job = 0,
                  std::int64_t* jobDigitsAt = nullptr);

}  // namespace zeb::server
