// The server's answer to a NetID change (ChangeNetId, code 601), which tells
// the terminal why a change was refused:
//
//   value  text              meaning
//   1      empty (6 bytes)   changed
//   0      empty (6 bytes)   refused, no reason given (an older server)
//   0      a refusal's name  refused for that reason (6 + n bytes)
//
// A terminal that reads only the value shows "Your UserID could NOT be
// changed" for every refusal, as before; one that reads the text names the
// rule the NetID broke. A name a terminal does not know reads as a refusal
// without a reason.
#pragma once

#include <optional>
#include <string_view>

#include "proto/packet.h"

namespace zeb::proto {

enum class NetIdRefusal {
  Empty,           // no NetID was given
  TooLong,         // more than kMaxNetId characters
  Characters,      // a character other than an ASCII letter, digit, '_' or '-'
  AnotherAddress,  // the delivery reads it as another caller's (digits alone,
                   // "zeb" and digits)
  Taken,           // another caller holds it
  Same,            // the caller holds it already
  Busy,            // the register is being rebuilt or stays locked: ask again later
  Failed,          // the register or its log could not be written
};

// The name a refusal goes by in the answer's text.
std::string_view NetIdRefusalName(NetIdRefusal refusal);
// The refusal an answer's text names; nothing for an empty or unknown name.
std::optional<NetIdRefusal> NetIdRefusalNamed(std::string_view name);

// The server's answer: changed, or refused for the reason.
OutPacket NetIdOutcomePacket(std::optional<NetIdRefusal> refusal);

}  // namespace zeb::proto
