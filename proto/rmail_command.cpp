// The execute file's rmail command line; see rmail_command.h.
#include "proto/rmail_command.h"

#include <algorithm>

namespace zeb::proto {
namespace {

// Blank, backslash and newline are not plain, so an escaped address cannot hold a character that
// ParseRmailArguments or Unescape would take for a separator or an escape.
bool IsPlain(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("@.!%_+=,-/").find(c) != std::string_view::npos;
}

bool IsOctal(char c) {
  return c >= '0' && c <= '7';
}

std::string Escaped(std::string_view address) {
  std::string out;
  for (const char c : address) {
    if (IsPlain(c)) {
      out += c;
      continue;
    }
    // Taken as unsigned so that the shifts give digits from 0 to 7: 0xE9 is 233 and becomes \351.
    const auto u = static_cast<unsigned char>(c);
    out += {'\\', static_cast<char>('0' + (u >> 6)), static_cast<char>('0' + ((u >> 3) & 7)),
            static_cast<char>('0' + (u & 7))};
  }
  return out;
}

// Appends to what out already holds; after false it may hold the part read so far.
bool Unescape(std::string_view argument, std::string* out) {
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (argument[i] != '\\') {
      *out += argument[i];
      continue;
    }
    // A backslash at the very end gives an empty view here, not an exception, and fails the size
    // check.
    const std::string_view digits = argument.substr(i + 1, 3);
    if (digits.size() != 3 || !std::all_of(digits.begin(), digits.end(), IsOctal)) return false;
    *out +=
        static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0'));
    i += 3;
  }
  return true;
}

}  // namespace

std::string RmailLines(const std::vector<std::string>& addresses) {
  // One character that is not plain, in any address, turns on quoting for the whole line.
  const bool quoted = std::any_of(addresses.begin(), addresses.end(), [](const std::string& a) {
    return !std::all_of(a.begin(), a.end(), IsPlain);
  });
  std::string line = quoted ? "Q\nC rmail" : "C rmail";
  for (const std::string& address : addresses) line += " " + (quoted ? Escaped(address) : address);
  return line + "\n";
}

bool ParseRmailArguments(std::string_view arguments, bool quoted,
                         std::vector<std::string>* addresses) {
  addresses->clear();
  for (std::size_t start = 0;;) {
    const std::size_t blank = arguments.find(' ', start);
    // Without a further blank the count is huge, and substr cuts it at the end.
    const std::string_view argument = arguments.substr(start, blank - start);
    // Catches an empty input, a leading or trailing blank and two blanks together.
    if (argument.empty()) return false;
    std::string address;
    if (!quoted) {
      address = argument;
    } else if (!Unescape(argument, &address)) {
      return false;
    }
    addresses->push_back(std::move(address));
    if (blank == std::string_view::npos) return true;
    start = blank + 1;
  }
}

}  // namespace zeb::proto
