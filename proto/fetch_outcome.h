// The server's answer that ends a fetch (MailEnd, code 402), and what it
// says when it refuses:
//
//   value  text                    length   meaning
//   1      none                    6        the message went whole
//   0      none                    5        refused: the balance does not cover
//                                           the charge (an older server)
//   0      "cost=C balance=B"      6 + n    refused for the balance: the charge
//                                           C and the balance B, whole units
//
// A terminal that reads only the value shows its "Not enough balance" for
// either refusal, as before; one that reads the text says what the message
// costs and what the caller has. A text that is not of that form reads as a
// refusal without the numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "proto/packet.h"

namespace zeb::proto {

struct FetchRefusal {
  std::int32_t cost = 0;
  std::int32_t balance = 0;
};

// The refusing MailEnd with the charge and the balance in its text.
OutPacket FetchRefusalPacket(const FetchRefusal& refusal);
// The charge and the balance a refusing MailEnd's text names; nothing for
// an empty text or one of another form.
std::optional<FetchRefusal> FetchRefusalOf(std::string_view text);

}  // namespace zeb::proto
