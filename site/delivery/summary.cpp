// The summary line; see summary.h.
#include "site/delivery/summary.h"

#include <optional>

#include "site/delivery/header_fields.h"
#include "site/delivery/header_text.h"

namespace zeb::site {
namespace {

constexpr char kUnknownSender[] = "(unknown sender)";
constexpr char kNoSubject[] = "(no subject)";
constexpr char kBetween[] = "  ";

// Control characters of the Windows set: C0, DEL, and the five positions of
// 0x80-0x9F that hold no character.
bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// Controls made blanks, runs of blanks made one, the ends trimmed.
std::string Cleaned(std::string_view text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || IsControl(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string Sender(std::string_view message) {
  const std::optional<std::string> from = HeaderField(message, "From");
  if (!from) return kUnknownSender;
  const Mailbox mailbox = FirstMailbox(*from);
  std::string sender = Cleaned(DecodeHeaderText(mailbox.displayName));
  if (sender.empty()) sender = Cleaned(mailbox.address);
  if (sender.empty()) return kUnknownSender;
  return Cleaned(sender.substr(0, kSenderWidth));
}

std::string Subject(std::string_view message) {
  const std::optional<std::string> subject = HeaderField(message, "Subject");
  const std::string text = subject ? Cleaned(DecodeHeaderText(*subject)) : std::string();
  return text.empty() ? kNoSubject : text;
}

}  // namespace

std::string MessageSummary(std::string_view message) {
  std::string summary = " " + Sender(message) + kBetween + Subject(message);
  if (summary.size() > kSummaryLength) summary.resize(kSummaryLength);
  while (!summary.empty() && summary.back() == ' ') summary.pop_back();
  return summary;
}

}  // namespace zeb::site
