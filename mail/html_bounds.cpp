// HTML bounded for the parser; see html_bounds.h. The scanner follows the
// HTML tokenizer only as far as it must to tell where a tag, a comment or
// the text of a script ends; where it cannot tell, it errs towards
// counting deeper.
#include "mail/html_bounds.h"

#include <algorithm>
#include <vector>

namespace zeb::mail {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsVoid(std::string_view name) {
  return OneOf(name, {"area",  "base",     "br",      "col",   "embed", "hr",      "img",
                      "input", "keygen",   "link",    "meta",  "param", "source",  "track",
                      "wbr",   "basefont", "bgsound", "frame", "image", "menuitem"});
}

bool IsRawText(std::string_view name) {
  return OneOf(name, {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript",
                      "textarea", "title", "plaintext"});
}

bool IsHeading(std::string_view name) {
  return OneOf(name, {"h1", "h2", "h3", "h4", "h5", "h6"});
}

// Start tags before which the parser closes an open p on top.
bool ClosesParagraph(std::string_view name) {
  return IsHeading(name) ||
         OneOf(name,
               {"address", "article", "aside", "blockquote", "center",     "details", "dialog",
                "dir",     "div",     "dl",    "fieldset",   "figcaption", "figure",  "footer",
                "header",  "hgroup",  "main",  "menu",       "nav",        "ol",      "p",
                "section", "summary", "ul",    "pre",        "listing",    "form",    "li",
                "dd",      "dt",      "xmp",   "plaintext"});
}

struct Tag {
  std::string name;              // lower case
  std::size_t end = 0;           // just past its '>', or where the scan had to stop
  std::size_t dropFrom = kNone;  // where its attributes beyond the limit begin
  bool complete = false;         // its '>' came
};

class Bounder {
 public:
  explicit Bounder(std::string_view html) : html_(html), lowered_(html) {
    std::transform(lowered_.begin(), lowered_.end(), lowered_.begin(), Lower);
    out_.reserve(html.size());
  }

  std::string Run() {
    Scan(0, html_.size(), false);
    return std::move(out_);
  }

 private:
  // The text from `from` to `stop`; inside a script or the like when
  // `inText` (what the parser may take as text, or as markup).
  void Scan(std::size_t from, std::size_t stop, bool inText) {
    for (std::size_t at = from; at < stop;) {
      const std::size_t lt = html_.find('<', at);
      if (lt == kNone || lt >= stop) {
        out_.append(html_.substr(at, stop - at));
        return;
      }
      out_.append(html_.substr(at, lt - at));
      at = Markup(lt, stop, inText);
    }
  }

  char At(std::size_t at, std::size_t stop) const { return at < stop ? html_[at] : '\0'; }
  bool LooksAt(std::size_t at, std::size_t stop, std::string_view text) const {
    return at + text.size() <= stop && lowered_.compare(at, text.size(), text) == 0;
  }

  std::size_t Markup(std::size_t lt, std::size_t stop, bool inText) {
    const char next = At(lt + 1, stop);
    if (next == '!') {
      if (LooksAt(lt, stop, "<!--")) return Copy(lt, CommentEnd(lt, stop), stop, inText);
      if (html_.compare(lt, 9, "<![CDATA[") == 0 && lt + 9 <= stop) return Cdata(lt, stop, inText);
      return Copy(lt, BogusEnd(lt, stop), stop, inText);
    }
    if (next == '?') return Copy(lt, BogusEnd(lt, stop), stop, inText);
    if (next == '/') {
      const char after = At(lt + 2, stop);
      if (IsLetter(after)) return EndTag(lt, stop, inText);
      if (after == '>') return Copy(lt, lt + 3, stop, inText);
      return Copy(lt, BogusEnd(lt, stop), stop, inText);
    }
    if (IsLetter(next)) return StartTag(lt, stop, inText);
    out_ += '<';
    return lt + 1;
  }

  // Where a comment from lt ends ("-->", "--!>", or at once "<!-->", "<!--->").
  std::size_t CommentEnd(std::size_t lt, std::size_t stop) const {
    const std::size_t body = lt + 4;
    if (LooksAt(body, stop, ">")) return body + 1;
    if (LooksAt(body, stop, "->")) return body + 2;
    const std::size_t dashes = Find("-->", body, stop);
    const std::size_t bang = Find("--!>", body, stop);
    const std::size_t end =
        std::min(dashes == kNone ? kNone : dashes + 3, bang == kNone ? kNone : bang + 4);
    return end;
  }

  std::size_t BogusEnd(std::size_t lt, std::size_t stop) const {
    const std::size_t gt = Find(">", lt, stop);
    return gt == kNone ? kNone : gt + 1;
  }

  // CDATA ends at "]]>" in SVG and MathML and at the first '>' elsewhere:
  // when those differ, what follows cannot be told.
  std::size_t Cdata(std::size_t lt, std::size_t stop, bool inText) {
    const std::size_t gt = Find(">", lt, stop);
    const std::size_t close = Find("]]>", lt + 9, stop);
    if (close != kNone && gt == close + 2) return Copy(lt, close + 3, stop, inText);
    trusted_ = false;
    return Copy(lt, gt == kNone ? kNone : gt + 1, stop, inText);
  }

  // Copies a comment or the like to its end (kNone: it runs on past `stop`).
  std::size_t Copy(std::size_t from, std::size_t end, std::size_t stop, bool inText) {
    if (end == kNone || end > stop) {
      if (inText) trusted_ = false;
      end = stop;
    }
    out_.append(html_.substr(from, end - from));
    return end;
  }

  // A tag's name and extent as the tokenizer reads them, from its name on.
  Tag ReadTag(std::size_t nameAt, std::size_t stop) const {
    Tag tag;
    std::size_t at = nameAt;
    while (at < stop && !IsBlank(html_[at]) && html_[at] != '/' && html_[at] != '>') {
      tag.name += lowered_[at++];
    }
    enum { kBeforeName, kName, kAfterName, kBeforeValue, kUnquoted, kAfterQuoted, kSolidus };
    int state = kBeforeName;
    std::size_t attributes = 0;
    const auto attribute = [&](std::size_t start) {
      if (++attributes > kMaxHtmlAttributes && tag.dropFrom == kNone) tag.dropFrom = start;
      return kName;
    };
    bool closed = false;
    while (at < stop && !closed) {
      const char c = html_[at];
      const bool blank = IsBlank(c);
      switch (state) {
        case kBeforeName:
          closed = c == '>';
          if (!closed) state = blank ? kBeforeName : c == '/' ? kSolidus : attribute(at);
          break;
        case kName:
          closed = c == '>';
          if (!closed)
            state = blank ? kAfterName : c == '/' ? kSolidus : c == '=' ? kBeforeValue : kName;
          break;
        case kAfterName:
          closed = c == '>';
          if (!closed) {
            state = blank      ? kAfterName
                    : c == '/' ? kSolidus
                    : c == '=' ? kBeforeValue
                               : attribute(at);
          }
          break;
        case kBeforeValue:
          closed = c == '>';
          if (c == '"' || c == '\'') {
            const std::size_t quote = Find(std::string_view(&c, 1), at + 1, stop);
            at = quote == kNone ? stop : quote;
            state = kAfterQuoted;
          } else if (!closed && !blank) {
            state = kUnquoted;
          }
          break;
        case kUnquoted:
          closed = c == '>';
          if (blank) state = kBeforeName;
          break;
        case kAfterQuoted:
        case kSolidus:
          closed = c == '>';
          if (!closed && !blank && !(c == '/' && state == kAfterQuoted)) {
            state = kBeforeName;  // read again as the start of a name
            continue;
          }
          if (!closed) state = blank ? kBeforeName : kSolidus;
          break;
      }
      if (!closed && at < stop) ++at;
    }
    tag.complete = closed;
    tag.end = closed ? at + 1 : stop;
    return tag;
  }

  // Where `what` (lower case) next stands from `from` on, before `stop`.
  std::size_t Find(std::string_view what, std::size_t from, std::size_t stop) const {
    if (from >= stop) return kNone;
    const std::size_t at = std::string_view(lowered_).substr(0, stop).find(what, from);
    return at;
  }

  void Emit(std::size_t lt, const Tag& tag) {
    if (tag.dropFrom == kNone) {
      out_.append(html_.substr(lt, tag.end - lt));
      return;
    }
    out_.append(html_.substr(lt, tag.dropFrom - lt));
    if (tag.complete) out_ += '>';
  }

  std::size_t StartTag(std::size_t lt, std::size_t stop, bool inText) {
    const Tag tag = ReadTag(lt + 1, stop);
    if (!tag.complete && inText) trusted_ = false;
    if (!inText && trusted_) CloseImplied(tag.name);
    const bool opens = !IsVoid(tag.name) || foreign_ > 0;
    if (opens && open_.size() >= kMaxHtmlNesting) {
      out_ += ' ';
      return tag.end;
    }
    Emit(lt, tag);
    if (opens) Push(tag.name);
    if (inText || !tag.complete || !IsRawText(tag.name)) return tag.end;
    return RawText(tag);
  }

  // The text of a script, a style and the like: taken for text by the
  // parser in HTML, for markup in SVG; counted as markup, closed by nothing.
  std::size_t RawText(const Tag& tag) {
    std::size_t end = html_.size();
    if (tag.name != "plaintext") {
      const std::string close = "</" + tag.name;
      for (std::size_t at = lowered_.find(close, tag.end); at != kNone;
           at = lowered_.find(close, at + 1)) {
        const std::size_t after = at + close.size();
        if (after < html_.size() &&
            (IsBlank(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
          end = at;
          break;
        }
      }
    }
    if (tag.name == "script") {
      const std::string_view text = std::string_view(lowered_).substr(tag.end, end - tag.end);
      if (text.find("<!--") != kNone && text.find("<script") != kNone) trusted_ = false;
    }
    Scan(tag.end, end, true);
    return end;
  }

  std::size_t EndTag(std::size_t lt, std::size_t stop, bool inText) {
    const Tag tag = ReadTag(lt + 2, stop);
    if (!tag.complete && inText) trusted_ = false;
    Emit(lt, tag);
    if (!inText && trusted_ && !open_.empty() && open_.back() == tag.name) Pop();
    return tag.end;
  }

  void CloseImplied(const std::string& name) {
    if (open_.empty()) return;
    const std::string& top = open_.back();
    const bool cell = top == "td" || top == "th";
    const bool closes =
        (top == "p" && ClosesParagraph(name)) || (top == "li" && name == "li") ||
        ((top == "dt" || top == "dd") && (name == "dt" || name == "dd")) ||
        (IsHeading(top) && IsHeading(name)) || (top == "option" && name == "option") ||
        (cell && (name == "td" || name == "th" || name == "tr")) || (top == "tr" && name == "tr");
    if (!closes) return;
    Pop();
    if (cell && name == "tr" && !open_.empty() && open_.back() == "tr") Pop();
  }

  void Push(const std::string& name) {
    if (name == "svg" || name == "math") ++foreign_;
    open_.push_back(name);
  }

  void Pop() {
    if (open_.back() == "svg" || open_.back() == "math") --foreign_;
    open_.pop_back();
  }

  std::string_view html_;
  std::string lowered_;
  std::string out_;
  std::vector<std::string> open_;
  std::size_t foreign_ = 0;  // svg and math elements open: void names open elements there
  bool trusted_ = true;      // end tags can be told from text
};

}  // namespace

std::string BoundedHtml(std::string_view html) {
  return Bounder(html).Run();
}

}  // namespace zeb::mail
