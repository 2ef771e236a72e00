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
// Both parts are unfolded, their encoded words decoded into the system's
// Windows character set (header_text.h), every control character (CR, LF,
// tab and the rest) made a blank, runs of blanks made one and the ends
// trimmed. The whole line is cut to proto's 126 summary characters.
// Example: " Ada Lovelace  Re: The analytical engine".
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
