// Line-by-line reading of the resource compiler's text inputs: splits on LF
// (a CR before it is dropped), numbers lines from 1, and trims blanks, so
// the parsers see one statement per line with its number for diagnostics.
#pragma once

#include <string_view>

namespace zeb::rc {

class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}

  // Moves to the next line; false at the end of the text.
  bool Next(std::string_view* line) {
    if (rest_.empty()) return false;
    std::size_t end = rest_.find('\n');
    std::string_view raw = rest_.substr(0, end);
    rest_ = end == std::string_view::npos ? std::string_view() : rest_.substr(end + 1);
    ++number_;
    *line = Trim(raw);
    return true;
  }

  int number() const { return number_; }

  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

  std::string_view rest_;
  int number_ = 0;
};

}  // namespace zeb::rc
