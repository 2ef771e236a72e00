// The posting's outcome packet; see post_outcome.h.
#include "proto/post_outcome.h"

#include <array>
#include <utility>

namespace zeb::proto {
namespace {

// Both lookups read this one table, so sender and receiver agree on the names. The names have to
// differ, as RefusalNamed takes the first match.
constexpr std::array<std::pair<PostRefusal, std::string_view>, 7> kNames = {{
    {PostRefusal::Balance, ""},
    {PostRefusal::NoNetId, "no-netid"},
    {PostRefusal::NetId, "netid"},
    {PostRefusal::Recipient, "recipient"},
    {PostRefusal::TextTooLong, "text-too-long"},
    {PostRefusal::SignatureTooLong, "signature-too-long"},
    {PostRefusal::Spool, "spool"},
}};

}  // namespace

std::string_view RefusalName(PostRefusal refusal) {
  for (const auto& [known, name] : kNames) {
    if (known == refusal) return name;
  }
  return {};
}

// The match is exact, including case; an empty text finds Balance.
std::optional<PostRefusal> RefusalNamed(std::string_view name) {
  for (const auto& [refusal, known] : kNames) {
    if (known == name) return refusal;
  }
  return std::nullopt;
}

OutPacket PostOutcomePacket(std::optional<PostRefusal> refusal) {
  if (!refusal) return BarePacket(Command::PostEnd, 1);
  // Sent bare at 5 bytes; TextPacket with the empty name would add a terminator and give 6.
  if (*refusal == PostRefusal::Balance) return BarePacket(Command::PostEnd, 0);
  return TextPacket(Command::PostEnd, 0, RefusalName(*refusal));
}

}  // namespace zeb::proto
