// The queries a server module asks of its host's user database (AlQuery on
// table "user"), and the bytes of their results, the same for every host
// (bbsd and the test host):
//
//   fields         condition    result
//   "id"           none         u32 count N, then N u32 user ids, ascending
//   "id,localnet"  "id==%ld"    u32 user id, then its NetID (at most 20
//                               characters) and a NUL
//
// Numbers little-endian. Anything else is no query a host can answer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zeb::host {

inline constexpr std::size_t kMaxQueriedNetId = 20;

enum class UserQueryKind { Unknown, AllIds, NetIdOf };

struct UserQuery {
  UserQueryKind kind = UserQueryKind::Unknown;
  std::int32_t id = 0;  // NetIdOf: whose
};

// table, fields and condition as AlQuery got them (condition null: none).
UserQuery ParseUserQuery(const char* table, const char* fields, const char* condition);

std::vector<std::uint8_t> AllIdsResult(std::span<const std::int32_t> ids);
// The NetID is cut to kMaxQueriedNetId characters.
std::vector<std::uint8_t> NetIdResult(std::int32_t id, std::string_view netId);

}  // namespace zeb::host
