// The reader's text of a message file, in the full view (every line) or the
// partial view (a rule of 42 '=', the first "From:", "Subject:" and "Date:"
// header lines, a second rule and an empty line, then the body). Lines are
// read in text mode, at most 511 characters a read (a longer line comes as
// several); each goes into the view with CR LF. Both views end after the
// line that takes the running count above 50000 characters.
//
// The texts are UTF-8: a line of the file that is valid UTF-8 is shown as it
// is, any other is taken in the Windows set (as the description's terminal
// showed it), and counts go by characters, so a message in the Windows set
// gives exactly the view it always gave. A UTF-8 line longer than 511 bytes
// is cut into pieces at character boundaries.
#pragma once

#include <string>
#include <string_view>

namespace zeb::terminal {

inline constexpr std::size_t kViewLimit = 50000;

// Whether the line begins with the header name, ASCII case ignored.
bool HeaderIs(std::string_view line, std::string_view name);

struct MessageView {
  std::string text;
  bool mime = false;  // a "MIME-Version" line stands in the header
};

// False when the file cannot be opened.
bool BuildMessageView(const char* path, bool fullHeaders, MessageView& view);
// Whether a "MIME-Version" line stands in the message's header.
bool HasMimeVersion(const char* path);

// The line as it goes into a window's text: its LF becomes CR LF, a line
// read without LF gets CR LF.
std::string ConvertLine(std::string_view line);

// What a reply takes from a message: the value of its first "From:" line
// (for the To field), the reply subject made from its first "Subject:"
// line, and the body quoted with '>' before each line, CR LF line ends.
// Quoting ends after the line that takes the running count above 25000.
//
// A From value longer than 79 characters becomes the address between its
// '<' and '>' when that fits, else it is cut; a Subject value longer than
// 99 is cut. A cut never splits a UTF-8 character or an RFC 2047 encoded
// word ("=?charset?q?...?=") and drops the blanks it leaves at the end, so
// what remains is still a whole address or subject text.
inline constexpr std::size_t kQuoteLimit = 25000;
inline constexpr std::size_t kMaxReplyFrom = 79;
inline constexpr std::size_t kMaxReplySubject = 99;

struct ReplyText {
  std::string to;
  std::string subject;
  std::string quoted;
};

// False when the file cannot be opened.
bool BuildReply(const char* path, ReplyText& reply);

// "Re: %s", or the subject as it is when it begins "re:" in any case.
std::string ReplySubject(std::string_view subject);
// The text cut to at most `limit` characters as described above.
std::string CutWhole(std::string_view text, std::size_t limit);

}  // namespace zeb::terminal
