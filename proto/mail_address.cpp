// The address rules of a mail job; see mail_address.h.
#include "proto/mail_address.h"

#include "proto/netid_record.h"

namespace zeb::proto {
namespace {

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsSafeAddress(std::string_view address) {
  if (address.empty() || address.front() == '-') return false;
  for (const char c : address) {
    const bool ok =
        IsLetterOrDigit(c) || std::string_view("@.!%_+=,-").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

bool IsNetIdName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNetId) return false;
  for (const char c : name) {
    if (!IsLetterOrDigit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace zeb::proto
