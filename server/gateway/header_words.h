// The caller's and the host's texts in the header of a posted message,
// written so that the Internet reads them as they were written. Each text
// comes with its set (text_charset.h); plain ASCII stays exactly as it is,
// so a message without 8-bit bytes keeps its form.
//
// - A word (a run between blanks) with a byte of 128 or above, or one that
//   would read as an encoded word ("=?...?="), becomes an RFC 2047 encoded
//   word in the text's set. Neighbouring such words become one encoded
//   word, so the blank between them is kept; a longer one is split into
//   words of at most 62 characters (RFC 2047 allows 75), which a reader
//   joins again, each holding whole characters.
//   - windows-1252: always the Q form that phrases and comments allow,
//     =?windows-1252?Q?...?= (letters, digits and ! * + - / as they are, a
//     blank as '_', every other byte as =XX).
//   - utf-8: the Q form, =?utf-8?Q?...?=, unless base64, =?utf-8?B?...?=,
//     is shorter by five characters or more for the whole run (the choice
//     Python's email package makes): Q keeps a mostly Latin text legible,
//     B carries Greek, Cyrillic, CJK and emoji, where Q would spend six or
//     nine characters on each character.
//   A UTF-8 run is split after a blank of its own where one fits a word,
//   and a display name in To takes words of up to 72 characters ("To: "
//   beside one fills a line of 76), so that a name of up to 45 bytes is
//   one word: Python's email package keeps the blank between two encoded
//   words of a phrase, which RFC 2047 drops.
// - In a comment, '(', ')' and '\' of the plain words are written as quoted
//   pairs, so that no text can end the comment or leave it open.
// - An attachment's file name with 8-bit bytes is an RFC 2231 parameter in
//   its set, name*=windows-1252''caf%E9.txt or name*=utf-8''caf%C3%A9.txt;
//   a plain one name="notes.txt", with '"' and '\' as quoted pairs.
// - A header line that holds an encoded word and is longer than 76
//   characters is folded at blanks outside quotes, so never inside a
//   character.
#pragma once

#include <string>
#include <string_view>

#include "server/gateway/text_charset.h"

namespace zeb::server {

// An unstructured value (Subject, Organization).
std::string UnstructuredWords(std::string_view text,
                              TextCharset charset = TextCharset::Windows1252);
// The inside of a comment, without its parentheses.
std::string CommentWords(std::string_view text, TextCharset charset = TextCharset::Windows1252);
// A display name or group name taken from a To text (its words as read).
std::string PhraseWords(std::string_view text, TextCharset charset = TextCharset::Windows1252);
// The To text as written, its names and comments with 8-bit bytes encoded.
std::string ToValue(std::string_view to, TextCharset charset = TextCharset::Windows1252);
// The name parameter of an attachment's Content-Type line.
std::string FileNameParameter(std::string_view name,
                              TextCharset charset = TextCharset::Windows1252);
// A whole header line (with its LF) folded where it needs to be.
std::string FoldedLine(std::string_view line);

}  // namespace zeb::server
