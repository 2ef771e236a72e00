// The reader's text of a message file, in the full view (every line) or the
// partial view (a rule of 42 '=', the first "From:", "Subject:" and "Date:"
// header lines, a second rule and an empty line, then the body). Lines are
// read in text mode, at most 511 characters a read (a longer line comes as
// several); each goes into the view with CR LF. Both views end after the
// line that takes the running count above 50000 characters.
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

// The line as it goes into a window's text: its LF becomes CR LF, a line
// read without LF gets CR LF.
std::string ConvertLine(std::string_view line);

}  // namespace zeb::terminal
