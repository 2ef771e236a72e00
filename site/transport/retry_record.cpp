// Retry records; see retry_record.h.
#include "site/transport/retry_record.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "site/transport/atomic_file.h"

namespace zeb::site {
namespace {

constexpr std::size_t kMaxRecordSize = 4096;

// The number after "<name> " on a whole line, or nothing.
std::optional<long long> NumberField(std::string_view line, std::string_view name) {
  // The length is tested before the character at name.size() is read, so a short line is refused
  // without reading past its end. "tries 3" passes: 7 characters against a minimum of 7.
  if (line.substr(0, name.size()) != name || line.size() <= name.size() + 1 ||
      line[name.size()] != ' ') {
    return std::nullopt;
  }
  const std::string_view digits = line.substr(name.size() + 1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The number must fill the rest of the line: "3x" and "3 " are refused, and so is a value too
  // large for long long.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A line break inside a reason or an address would start a new line in the record and make it
// unreadable.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

std::optional<RetryRecord> ReadRetryRecord(const std::string& path) {
  std::string text;
  if (!ReadWholeSmallFile(path, kMaxRecordSize, &text)) return std::nullopt;
  std::vector<std::string_view> lines;
  // The lines are views into text, which must stay unchanged until the record is built.
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    // A last line without LF means a record cut short, and it is refused whole.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  if (lines.size() < 4) return std::nullopt;
  const auto first = NumberField(lines[0], "first");
  const auto tries = NumberField(lines[1], "tries");
  const auto next = NumberField(lines[2], "next");
  // Each value is tested for presence before it is used. The upper bound on tries keeps the cast
  // to int below exact.
  if (!first || !tries || *tries < 1 || *tries > 1'000'000 || !next ||
      lines[3].substr(0, 7) != "reason ") {
    return std::nullopt;
  }
  RetryRecord record{.first = WallTime(std::chrono::seconds(*first)),
                     .tries = static_cast<int>(*tries),
                     .next = WallTime(std::chrono::seconds(*next)),
                     .reason = std::string(lines[3].substr(7))};
  // One unknown line, or a "done " without an address, makes the whole record count as none.
  for (std::size_t k = 4; k < lines.size(); ++k) {
    if (lines[k].substr(0, 5) != "done " || lines[k].size() == 5) return std::nullopt;
    record.done.emplace_back(lines[k].substr(5));
  }
  return record;
}

// The order of the lines is the one ReadRetryRecord expects by position; change both together.
bool WriteRetryRecord(const std::string& path, const RetryRecord& record) {
  std::string text = "first " + std::to_string(record.first.time_since_epoch().count()) + "\n" +
                     "tries " + std::to_string(record.tries) + "\n" + "next " +
                     std::to_string(record.next.time_since_epoch().count()) + "\n" + "reason " +
                     OneLine(record.reason) + "\n";
  for (const std::string& address : record.done) text += "done " + OneLine(address) + "\n";
  return ReplaceFile(path, text);
}

// With first 60 s and limit 300 s, the first failure waits 60, the third 240, and the fourth
// reaches 480 and is cut to 300. Doubling stops once the limit is reached, so a large count of
// tries cannot overflow the delay.
std::chrono::seconds RetryDelay(int tries, std::chrono::seconds first, std::chrono::seconds limit) {
  std::chrono::seconds delay = first;
  for (int k = 1; k < tries && delay < limit; ++k) delay *= 2;
  return std::min(delay, limit);
}

}  // namespace zeb::site
