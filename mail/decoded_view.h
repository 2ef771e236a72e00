// The decoded view of a message: what the read window shows by default and
// what zebshow prints, character for character (UTF-8, LF line ends; the
// window makes them CR LF).
//
//   ==========================================      42 '='
//   From: Ann Lee <ann@example.org>                 the Reading's headers,
//   To: Bob <bob@example.org>                       one line each
//   Subject: Grüße
//   Date: Mon, 4 Jan 2027 09:00:00 +0100
//   ==========================================
//                                                    one empty line
//   the text, line by line
//
//   ------------------------------------------      42 '-', after an empty line;
//   2 attached files. Save them with "Detach attached file".
//     1  report.pdf  application/pdf  12 KB
//     2  photo.jpg  image/jpeg  1.2 MB
//
// A message without attachments ends with its text; one with a single
// attachment says "1 attached file." and kSaveHintOne. An attachment line
// is two blanks, its number, two blanks, its name, two blanks, its type,
// two blanks and its size (SizeText). The header and text lines count
// towards the window's limit of kViewLimit characters (the frame's rules do
// not), each line its Unicode characters and one for its line end: the view
// ends after the line that takes the count above it, followed by an empty
// line and the cut notice (kCutNotice with the path of the message file),
// and then the attachment list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mail/mail_message.h"

namespace zeb::mail {

inline constexpr std::size_t kViewLimit = 50000;
inline constexpr char kCutNotice[] =
    "[The mail goes on: the reader shows its first 50000 characters. The whole mail is "
    "saved on disk as %s]";
inline constexpr char kSaveHint[] = "Save them with \"Detach attached file\".";
inline constexpr char kSaveHintOne[] = "Save it with \"Detach attached file\".";

// `savedAs` names the message file in the cut notice.
std::string DecodedViewText(const Reading& reading, std::string_view savedAs,
                            std::size_t limit = kViewLimit);

// "0 bytes", "999 bytes", "1 KB" .. "1023 KB", "1.2 MB", "12 MB", "1.5 GB".
std::string SizeText(std::uint64_t bytes);

}  // namespace zeb::mail
