// Text laid out in lines; see text_layout.h.
#include "mail/text_layout.h"

#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

bool IsCollapsible(char32_t code) {
  return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\f' ||
         code == 0xA0 || code == 0x2007 || code == 0x202F || code == 0x3000;
}

// Text drops these before it looks at blanks, so one standing between two blanks does not keep
// them from collapsing into one.
bool IsInvisible(char32_t code) {
  return code == 0x200B || code == 0x200C || code == 0xFEFF || code == 0xAD || code == 0x34F ||
         code == 0x2060 || code == 0x180E;
}

std::string_view TrimmedRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

void TextLayout::Text(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = DecodeUtf8At(text, at, &code);
    const std::string_view character = text.substr(at, length);
    at += length;
    if (IsInvisible(code)) continue;
    if (IsCollapsible(code)) {
      // A blank is only noted here and written by BeginContent once more text comes, so blanks at
      // either end of a line vanish.
      if (!line_.empty()) space_ = true;
      continue;
    }
    BeginContent();
    line_.append(character);
  }
}

void TextLayout::Preformatted(std::string_view text) {
  for (const char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      if (line_.empty()) {
        // Flush does nothing while line_ is empty, so an empty line is written directly, after any
        // empty lines still due.
        BeginContent();
        EmitLine("");
      } else {
        Flush(false);
      }
      continue;
    }
    BeginContent();
    preformatted_ = true;
    line_ += c;
  }
}

void TextLayout::LineBreak() {
  if (!line_.empty()) {
    Flush(true);
  } else if (!out_.empty() && emptyLines_ < 2) {
    ++emptyLines_;
  }
}

void TextLayout::Block(bool separated) {
  Flush(true);
  if (separated && emptyLines_ == 0) emptyLines_ = 1;
}

void TextLayout::Gap() {
  if (!line_.empty()) gap_ = true;
}

// Prefixes are read when a line is emitted, not when its text arrives, so end the line collected
// so far before pushing.
void TextLayout::PushPrefix(std::string first, std::string rest) {
  prefixes_.push_back({std::move(first), std::move(rest)});
}

void TextLayout::PopPrefix() {
  // The pending line must go out while its prefix is still in force.
  Flush(true);
  if (!prefixes_.empty()) prefixes_.pop_back();
}

std::string TextLayout::Finish() {
  Flush(true);
  return std::move(out_);
}

void TextLayout::BeginContent() {
  if (line_.empty()) {
    if (!out_.empty()) {
      std::string prefix;
      for (const Prefix& p : prefixes_) {
        // Prefixes not yet used are left out: the empty line above a new quotation stands outside
        // it, while one between two of its paragraphs carries its mark.
        if (p.used) prefix += p.rest;
      }
      for (std::size_t i = 0; i < emptyLines_; ++i) {
        out_.append(TrimmedRight(prefix));
        out_ += '\n';
      }
    }
    emptyLines_ = 0;
    space_ = gap_ = false;
    return;
  }
  if (gap_) {
    line_ += "  ";
  } else if (space_) {
    line_ += ' ';
  }
  space_ = gap_ = false;
}

std::string TextLayout::CurrentPrefix(bool mark) {
  std::string prefix;
  for (Prefix& p : prefixes_) {
    prefix += p.used ? p.rest : p.first;
    if (mark) p.used = true;
  }
  return prefix;
}

void TextLayout::EmitLine(std::string_view line) {
  const std::string prefix = CurrentPrefix(true);
  // The view points into a temporary that lives only until append returns, so it must not be kept
  // in a variable.
  out_.append(TrimmedRight(prefix + std::string(line)));
  out_ += '\n';
}

void TextLayout::Flush(bool wrap) {
  if (line_.empty()) return;
  std::string_view text = line_;
  if (!wrap || preformatted_) {
    EmitLine(text);
  } else {
    const std::size_t prefixWidth = Utf8Length(CurrentPrefix(false));
    // The prefix was measured without marking it used, so the first line still gets `first`. Deep
    // prefixes leave at least 20 characters: with width_ 72, a prefix of 4 gives 68 and one of 60
    // gives 20.
    const std::size_t width = width_ > prefixWidth + 20 ? width_ - prefixWidth : 20;
    while (!text.empty()) {
      const std::size_t limit = Utf8Offset(text, width);
      if (limit >= text.size()) {
        EmitLine(text);
        break;
      }
      std::size_t cut = text[limit] == ' ' ? limit : text.rfind(' ', limit);
      // A word longer than the width is not split: the line runs on to the next blank, or to the
      // end of the text.
      if (cut == std::string_view::npos || cut == 0) cut = text.find(' ', limit);
      if (cut == std::string_view::npos) {
        EmitLine(text);
        break;
      }
      EmitLine(TrimmedRight(text.substr(0, cut)));
      text.remove_prefix(cut);
      while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
  }
  line_.clear();
  space_ = gap_ = preformatted_ = false;
}

}  // namespace zeb::mail
