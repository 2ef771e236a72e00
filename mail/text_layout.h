// Lays out text the way html_text.h describes, from a stream of inline
// text and structure: whitespace collapsed, blocks separated by new lines
// or empty lines, paragraphs wrapped at blanks, line prefixes for list items
// and quotations, preformatted text kept as written.
//
// Breaks asked for in a row count once (the largest wins), and none are
// written before the first text or after the last, so nested blocks and
// empty elements leave no stray empty lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::mail {

class TextLayout {
 public:
  explicit TextLayout(std::size_t width) : width_(width) {}

  // Text whose whitespace collapses.
  void Text(std::string_view text);
  // Text kept as written, its line breaks included.
  void Preformatted(std::string_view text);
  // Ends the line; a second in a row makes an empty line.
  void LineBreak();
  // A block begins or ends: a new line, or with `separated` an empty line.
  void Block(bool separated);
  // Two blanks before the next text on this line (between table cells).
  void Gap();

  // Lines laid out from now on begin with `first` and then `rest` (both
  // after the prefixes already in force) until the matching PopPrefix.
  void PushPrefix(std::string first, std::string rest);
  void PopPrefix();

  // Everything written so far, what is pending laid out.
  std::string Finish();

 private:
  struct Prefix {
    std::string first;
    std::string rest;
    bool used = false;
  };

  void BeginContent();
  void Flush(bool wrap);
  void EmitLine(std::string_view line);
  std::string CurrentPrefix(bool mark);

  std::size_t width_;
  std::string out_;
  std::string line_;            // the paragraph being collected
  std::size_t emptyLines_ = 0;  // empty lines due before the next text
  bool space_ = false;          // a blank due before the next text
  bool gap_ = false;            // two blanks due before the next text
  bool preformatted_ = false;   // line_ holds preformatted text
  std::vector<Prefix> prefixes_;
};

}  // namespace zeb::mail
