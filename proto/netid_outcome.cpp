// The NetID change's outcome packet; see netid_outcome.h.
#include "proto/netid_outcome.h"

#include <array>
#include <utility>

namespace zeb::proto {
namespace {

constexpr std::array<std::pair<NetIdRefusal, std::string_view>, 8> kNames = {{
    {NetIdRefusal::Empty, "empty"},
    {NetIdRefusal::TooLong, "too-long"},
    {NetIdRefusal::Characters, "characters"},
    {NetIdRefusal::AnotherAddress, "another-address"},
    {NetIdRefusal::Taken, "taken"},
    {NetIdRefusal::Same, "same"},
    {NetIdRefusal::Busy, "busy"},
    {NetIdRefusal::Failed, "failed"},
}};

}  // namespace

std::string_view NetIdRefusalName(NetIdRefusal refusal) {
  for (const auto& [known, name] : kNames) {
    if (known == refusal) return name;
  }
  return {};
}

std::optional<NetIdRefusal> NetIdRefusalNamed(std::string_view name) {
  for (const auto& [refusal, known] : kNames) {
    if (known == name) return refusal;
  }
  return std::nullopt;
}

OutPacket NetIdOutcomePacket(std::optional<NetIdRefusal> refusal) {
  if (!refusal) return EmptyPacket(Command::ChangeNetId, 1);
  return TextPacket(Command::ChangeNetId, 0, NetIdRefusalName(*refusal));
}

}  // namespace zeb::proto
