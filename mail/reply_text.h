// What a reply starts with: the addressee, the subject and the quoted text of
// what the caller read (UTF-8, LF line ends).
//
//   to       the Reading's replyTo (Reply-To, else From); longer than
//            kMaxReplyTo characters, the first address alone when it fits,
//            else cut without splitting a character
//   subject  "Re: " and the decoded subject, cut to kMaxReplySubject
//            characters; a subject that begins "re:" (any case) as it is
//   quoted   the attribution "On DATE, NAME wrote:" ("NAME wrote:" without
//            a date), then every line of the text shown, "> " before it (">"
//            alone for an empty line); never a part header, base64 or an HTML
//            tag, since the text is the decoded one. Quoting ends after the
//            line that takes the count of quoted characters above
//            kQuoteLimit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "mail/mail_message.h"

namespace zeb::mail {

inline constexpr std::size_t kQuoteLimit = 25000;
inline constexpr std::size_t kMaxReplyTo = 79;
inline constexpr std::size_t kMaxReplySubject = 99;

struct ReplyText {
  std::string to;
  std::string subject;
  std::string quoted;
};

ReplyText ReplyTo(const Reading& reading);

// "Re: %s", or the subject as it is when it begins "re:" in any case.
std::string ReplySubject(std::string_view subject);

}  // namespace zeb::mail
