// The refusing MailEnd's text; see fetch_outcome.h.
#include "proto/fetch_outcome.h"

#include <charconv>
#include <string>

namespace zeb::proto {
namespace {

// Takes "name=number" from the front of the text, the number a whole
// 32-bit one; false when the text does not start so.
bool TakeNumber(std::string_view& text, std::string_view name, std::int32_t& number) {
  if (!text.starts_with(name) || text.size() <= name.size() || text[name.size()] != '=') {
    return false;
  }
  text.remove_prefix(name.size() + 1);
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return true;
}

}  // namespace

OutPacket FetchRefusalPacket(const FetchRefusal& refusal) {
  const std::string text =
      "cost=" + std::to_string(refusal.cost) + " balance=" + std::to_string(refusal.balance);
  return TextPacket(Command::MailEnd, 0, text);
}

std::optional<FetchRefusal> FetchRefusalOf(std::string_view text) {
  FetchRefusal refusal;
  if (!TakeNumber(text, "cost", refusal.cost) || !text.starts_with(' ')) return std::nullopt;
  text.remove_prefix(1);
  if (!TakeNumber(text, "balance", refusal.balance) || !text.empty()) return std::nullopt;
  return refusal;
}

}  // namespace zeb::proto
