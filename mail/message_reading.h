// A parsed message read for a person: which of its parts make the text
// shown and how, which are offered as attachments and under what names. The
// rules are those of mail_message.h:
//
//   text/plain, text/html   their text (HTML as html_text.h makes it);
//                           uuencoded blocks inside plain text become
//                           attachments and one line "[uuencoded file NAME:
//                           attachment N]" each
//   multipart/alternative   the plain alternative, else the HTML one, else
//                           the last it can show; the others are not offered
//   multipart/related       its root (the start parameter's part, else the
//                           first); the other parts are offered
//   multipart/report        of delivery status: its first part, then
//                           "---------- Delivery report ----------" and the
//                           status fields (delivery_status.h); the returned
//                           message or headers are offered
//   any other multipart     its parts in order: inline plain and HTML parts
//                           shown, and offered too after the first of their
//                           kind; other parts offered, multiparts walked
//   message/rfc822          shown as a forwarded message ("----------
//                           Forwarded message ----------", its headers, an
//                           empty line, its text) and offered as NAME.eml
//
// A part that cannot be decoded, a multipart without parts and a charset
// iconv does not know are shown as they stand under a one-line notice in
// brackets. A message with neither MIME-Version nor Content-Type is plain
// RFC 822: its body as it stands is the text. Parts beyond kMaxParts, or
// nested deeper than kMaxDepth, are named in one notice, "[N more parts are
// not shown]", at the end of the text.
//
// The text and the header values carry no control characters but tab and
// line feed (none that a terminal would act on).
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_message.h"

namespace zeb::mail {

// Where an attachment's bytes come from.
struct AttachmentSource {
  GMimeObject* object = nullptr;  // a leaf part (decoded) or a message part (written out)
  std::string bytes;              // with no object: the bytes themselves (a uuencoded file)
};

struct MessageReading {
  Reading reading;
  std::vector<AttachmentSource> sources;  // sources[i] is reading.attachments[i]'s
};

MessageReading ReadMessage(GMimeMessage* message);
// What is read of bytes GMime could not take for a message: their text.
MessageReading ReadUnparsed(std::string_view bytes);

// The bytes of a forwarded message, as GMime writes it back from the file.
bool WriteMessagePart(GMimeMessagePart* part, GMimeStream* stream);

}  // namespace zeb::mail
