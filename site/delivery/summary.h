// The summary line of a folder record: what a caller's mail list shows for
// a message, who sent it and what it is about.
//
//    <sender>  <subject>
//
//   blank    one space first, which sets the line apart from the status
//            letter the mail list shows before it ("N Ada Lovelace  ...")
//   sender   the display name of the first mailbox in From:, or its address
//            when it has no name; "(unknown sender)" without From:. At most
//            kSenderWidth characters, so that the subject always has room.
//   blank    two spaces between the two parts
//   subject  the Subject: text; "(no subject)" when missing or empty
//
// Both parts are unfolded and decoded by the mail library
// (mail/header_text.h: encoded words in any charset, raw 8-bit text as
// UTF-8 or Windows-1252), every control character (CR, LF, tab and the
// rest of C0, DEL, C1, the line and paragraph separators and the
// bidirectional controls that could reorder the line shown) made a blank,
// runs of blanks made one and the ends trimmed.
//
// The line is stored by the stored-text rule (platform/text/utf8.h):
// Windows-1252 when every character fits that set, so the records of such
// mail are the bytes they always were, else UTF-8, which the terminal reads
// back by the same rule. It is cut to proto's 126 summary bytes without
// splitting a character. Example: " Ada Lovelace  Re: The analytical engine".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeb::site {

inline constexpr std::size_t kSummaryLength = 126;
inline constexpr std::size_t kSenderWidth = 40;

// The summary of a message, from its start (the header, or more).
std::string MessageSummary(std::string_view message);

}  // namespace zeb::site
