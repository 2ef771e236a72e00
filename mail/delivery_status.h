// The fields of a message/delivery-status part (RFC 3464) as plain lines:
// the per-message group, then each per-recipient group, an empty line
// between groups, every field "Name: value" with its value unfolded
// ("Final-Recipient: rfc822; x@y", "Action: failed", "Status: 5.1.1").
// The fields are read by GMime's header parser; 8-bit text is taken as
// UTF-8 when valid, else as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace zeb::mail {

// The part's decoded body; the result ends with LF unless it is empty.
std::string DeliveryStatusText(std::string_view body);

}  // namespace zeb::mail
