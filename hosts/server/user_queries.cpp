// The user queries of a server module; see user_queries.h.
#include "hosts/server/user_queries.h"

#include <charconv>
#include <string_view>

#include "proto/little_endian.h"

namespace zeb::host {
namespace {

// Turns the text of a module's user query into a UserQuery, which the host answers from its own
// user table and then encodes with AllIdsResult or NetIdResult.
constexpr std::string_view kIdCondition = "id==";

void AppendU32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  out->resize(out->size() + 4);
  proto::StoreU32(out->data() + out->size() - 4, value);
}

// "id==<decimal>" as the module formats it with "id==%ld".
bool ParseIdCondition(std::string_view condition, std::int32_t* id) {
  if (!condition.starts_with(kIdCondition)) return false;
  const std::string_view digits = condition.substr(kIdCondition.size());
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, *id);
  // The whole rest must be one number in int32 range: "id==12" gives 12, while "id==", "id==12x"
  // and "id== 12" fail.
  return !digits.empty() && ec == std::errc{} && ptr == end;
}

}  // namespace

UserQuery ParseUserQuery(const char* table, const char* fields, const char* condition) {
  const std::string_view t = table != nullptr ? table : "";
  const std::string_view f = fields != nullptr ? fields : "";
  UserQuery query;
  // The match is exact and case-sensitive. Whatever does not match keeps kind Unknown, and id
  // means something only for NetIdOf, since a failed parse may already have changed it.
  if (t != "user") return query;
  if (f == "id" && condition == nullptr) {
    query.kind = UserQueryKind::AllIds;
  } else if (f == "id,localnet" && condition != nullptr && ParseIdCondition(condition, &query.id)) {
    query.kind = UserQueryKind::NetIdOf;
  }
  return query;
}

std::vector<std::uint8_t> AllIdsResult(std::span<const std::int32_t> ids) {
  std::vector<std::uint8_t> result;
  result.reserve(4 + 4 * ids.size());
  AppendU32(&result, static_cast<std::uint32_t>(ids.size()));
  for (std::int32_t id : ids) AppendU32(&result, static_cast<std::uint32_t>(id));
  return result;
}

// For id 7 and "AB" the bytes are 07 00 00 00 41 42 00. With the cut at 20 characters, a result is
// at most 25 bytes.
std::vector<std::uint8_t> NetIdResult(std::int32_t id, std::string_view netId) {
  std::vector<std::uint8_t> result;
  AppendU32(&result, static_cast<std::uint32_t>(id));
  const std::string_view cut = netId.substr(0, kMaxQueriedNetId);
  result.insert(result.end(), cut.begin(), cut.end());
  result.push_back(0);
  return result;
}

}  // namespace zeb::host
