// The summary line; see summary.h.
#include "site/delivery/summary.h"

#include <optional>

#include "mail/header_text.h"
#include "platform/text/utf8.h"
#include "site/delivery/header_fields.h"

namespace zeb::site {
namespace {

// Turns a message's header into the stored summary line. Sender and Subject each find their field,
// decode it to UTF-8 and clean it, with a fixed text when nothing is left. MessageSummary joins
// the two, cuts the line while it is still UTF-8 and converts it to the stored form last.
constexpr char kUnknownSender[] = "(unknown sender)";
constexpr char kNoSubject[] = "(no subject)";
constexpr char kBetween[] = "  ";

bool IsControl(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code < 0xA0) || code == 0x2028 || code == 0x2029 ||
         code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// A UTF-8 text with its controls made blanks, runs of blanks made one and
// the ends trimmed.
std::string Cleaned(std::string_view text) {
  std::string out;
  bool blank = false;
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = DecodeUtf8At(text, at, &code);
    if (code == ' ' || IsControl(code)) {
      // The blank is only noted here and written before the next kept character, so blanks at
      // either end never reach out: " a\r\n b " gives "a b".
      blank = !out.empty();
    } else {
      if (blank) out += ' ';
      blank = false;
      out += text.substr(at, length);
    }
    at += length;
  }
  return out;
}

std::string Sender(std::string_view message) {
  const std::optional<std::string> from = HeaderField(message, "From");
  if (!from) return kUnknownSender;
  const Mailbox mailbox = FirstMailbox(*from);
  std::string sender = Cleaned(mail::DecodedHeaderText(mailbox.displayName));
  if (sender.empty()) sender = Cleaned(StoredTextToUtf8(mailbox.address));
  if (sender.empty()) return kUnknownSender;
  // A cut at forty characters can fall just after a word; cleaning again drops that blank, so
  // exactly two separate the parts.
  return Cleaned(sender.substr(0, Utf8Offset(sender, kSenderWidth)));
}

std::string Subject(std::string_view message) {
  const std::optional<std::string> subject = HeaderField(message, "Subject");
  const std::string text = subject ? Cleaned(mail::DecodedHeaderText(*subject)) : std::string();
  return text.empty() ? kNoSubject : text;
}

}  // namespace

std::string MessageSummary(std::string_view message) {
  const std::string line = " " + Sender(message) + kBetween + Subject(message);
  std::string summary = StoredTextFromUtf8(CutForStorage(line, kSummaryLength));
  while (!summary.empty() && summary.back() == ' ') summary.pop_back();
  return summary;
}

}  // namespace zeb::site
