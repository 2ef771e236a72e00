// The headers a reader is shown, and those a reply takes, read from a
// message's header block: address lists as "Name <address>, ..." with the
// names decoded (RFC 2047, or 8-bit text in UTF-8 or Windows-1252), other
// values unfolded and decoded, the Date as written.
#pragma once

#include <gmime/gmime.h>

#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_message.h"

namespace zeb::mail {

// From, To, Cc, Subject, Date: those present, in that order.
std::vector<HeaderLine> ReaderHeaders(GMimeObject* message);

// The header's value as it stands in the message (unfolded, trimmed);
// empty when the header is missing.
std::string RawHeader(GMimeObject* object, const char* name);

// An address list made readable; a value that holds no address is decoded
// as plain text.
std::string AddressListText(std::string_view raw);
// The display name of the list's first mailbox, else its address.
std::string FirstName(std::string_view raw);

// Fills the Reading's replyTo, fromName, subject and date.
void ReadReplyHeaders(GMimeObject* message, Reading& reading);

}  // namespace zeb::mail
