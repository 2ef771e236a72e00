// The server's answer to a posting (PostEnd, code 30), which tells the
// terminal why a posting was refused:
//
//   value  text                  meaning
//   1      none (5 bytes)        posted
//   0      none (5 bytes)        refused: the balance does not cover the postage
//   0      a refusal's name      refused for that reason (6 + n bytes)
//
// A terminal that reads only the value shows its "Not enough balance" for
// every refusal, as before; one that reads the text names the true reason.
// An empty text (the 6-byte answer to AttachAbort) reads as the balance, a
// name a terminal does not know as a refusal without a reason.
#pragma once

#include <optional>
#include <string_view>

#include "proto/packet.h"

namespace zeb::proto {

enum class PostRefusal {
  Balance,           // the postage is more than the balance
  NoNetId,           // the caller has no NetID yet
  NetId,             // the caller's NetID is not one a posting may carry
  Recipient,         // the To text names no address that can be carried
  TextTooLong,       // the message text overflowed the server's buffer
  SignatureTooLong,  // the signature overflowed its block
  Spool,             // the job could not be written (counter, disk)
};

// The name a refusal goes by in the answer's text ("" for Balance).
std::string_view RefusalName(PostRefusal refusal);
// The refusal an answer's text names; nothing for a name not in the list.
std::optional<PostRefusal> RefusalNamed(std::string_view name);

// The server's answer: posted, or refused for the reason.
OutPacket PostOutcomePacket(std::optional<PostRefusal> refusal);

}  // namespace zeb::proto
