// The caller's texts in the header of a posted message, written so that the
// Internet reads them as the caller wrote them. The texts are the
// terminal's Windows-1252; plain ASCII stays exactly as it is, so a message
// without 8-bit bytes keeps its form.
//
// - A word (a run between blanks) with a byte of 128 or above, or one that
//   would read as an encoded word ("=?...?="), becomes an RFC 2047 encoded
//   word, =?windows-1252?Q?...?=, in the Q form that phrases and comments
//   allow (letters, digits and ! * + - / as they are, a blank as '_', every
//   other byte as =XX). Neighbouring such words become one encoded word, so
//   the blank between them is kept; a longer one is split into words of at
//   most 62 characters (RFC 2047 allows 75), which a reader joins again.
// - In a comment, '(', ')' and '\' of the plain words are written as quoted
//   pairs, so that no text can end the comment or leave it open.
// - An attachment's file name with 8-bit bytes is an RFC 2231 parameter,
//   name*=windows-1252''caf%E9.txt; a plain one name="notes.txt", with '"'
//   and '\' as quoted pairs.
// - A header line that holds an encoded word and is longer than 76
//   characters is folded at blanks outside quotes.
#pragma once

#include <string>
#include <string_view>

namespace zeb::server {

inline constexpr char kHeaderCharset[] = "windows-1252";

// An unstructured value (Subject, Organization).
std::string UnstructuredWords(std::string_view text);
// The inside of a comment, without its parentheses.
std::string CommentWords(std::string_view text);
// A display name or group name taken from a To text (its words as read).
std::string PhraseWords(std::string_view text);
// The To text as written, its names and comments with 8-bit bytes encoded.
std::string ToValue(std::string_view to);
// The name parameter of an attachment's Content-Type line.
std::string FileNameParameter(std::string_view name);
// A whole header line (with its LF) folded where it needs to be.
std::string FoldedLine(std::string_view line);

}  // namespace zeb::server
