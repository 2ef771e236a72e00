// HTML made readable text, as a text-mode mail reader shows an HTML-only
// message. Parsed by an HTML5 parser (gumbo) after BoundedHtml
// (html_bounds.h); nothing is ever fetched: an image is its alt text, a link
// is its text and its URL.
//
//   p, h1-h6, ul, ol, dl, table, blockquote, pre, hr, address, figure
//             a block set off by an empty line; a heading on lines of its own
//   div, section, article, header, footer, tr, li, dt, dd, caption ...
//             a line (or lines) of its own, as browsers show those without margins
//   br        a line break
//   li        "* item", or "1. item" in an ol (its start attribute honoured);
//             a nested list indented, lines after an item's first indented too
//   blockquote "> " before each of its lines
//   td, th    a row's cells on its line, separated by two blanks
//   a         "text <url>", the URL alone when it is the text (a "mailto:"
//             address too); page anchors and scripts only their text
//   img       "[alt]" when it has an alt text, else nothing
//   pre       as written, never wrapped
//   script, style, head, template, noscript, iframe, svg
//             left out
//
// Everywhere else whitespace collapses to one blank, entities are decoded,
// invisible characters (zero-width spaces and joiners of preheader padding,
// soft hyphens) are dropped, a no-break space is a blank, and a paragraph is
// wrapped at kHtmlWrapWidth characters at blanks (a longer word stands whole
// on its line). Lines carry no trailing blanks; the text has LF line ends and
// no empty lines at its start or end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeb::mail {

inline constexpr std::size_t kHtmlWrapWidth = 76;

// The HTML must be UTF-8.
std::string HtmlToText(std::string_view html);

}  // namespace zeb::mail
