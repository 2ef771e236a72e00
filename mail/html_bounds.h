// HTML made safe to hand to the HTML5 parser (gumbo), whose costs grow
// with what a hostile message controls: its tree construction looks down
// the stack of open elements for most start tags and for every character
// (so a thousand-fold nesting costs a million-fold), it compares every
// attribute with those before it in the tag, and it frees its tree
// recursively.
//
// BoundedHtml passes the text through byte for byte except for two things:
// a start tag that would open an element deeper than kMaxHtmlNesting is
// replaced by a blank (what it held flows into the element around it, as
// browsers flatten an over-deep tree), and a tag's attributes after its
// first kMaxHtmlAttributes are left out.
//
// The nesting is counted so that it is never below what the parser builds
// from the same text, within the small factor of the elements the parser
// adds itself (tbody, tr, the formatting elements it reopens): every start
// tag of an element that stays open counts, wherever it stands (in a
// comment or a script too, where the parser has none), and an end tag
// takes one off only when it closes the element counted last and stands
// where the parser sees an end tag as well. Where that cannot be told (a
// script whose text opens a comment, a tag cut off by the end of a script),
// end tags take nothing off for the rest of the text. The start tags that
// close the element before them (a "p" after a "p", an "li" after an
// "li", a cell after a cell ...) take it off as the parser does, so that
// HTML that leaves those elements unclosed is not counted as nested.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zeb::mail {

inline constexpr std::size_t kMaxHtmlNesting = 200;
inline constexpr std::size_t kMaxHtmlAttributes = 64;

std::string BoundedHtml(std::string_view html);

}  // namespace zeb::mail
