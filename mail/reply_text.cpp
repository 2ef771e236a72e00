// The text a reply starts with; see reply_text.h.
#include "mail/reply_text.h"

#include "mail/gmime_library.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Blanks left at the end by the cut are dropped too, so the result may hold fewer than
// `characters`.
std::string CutToCharacters(std::string_view text, std::size_t characters) {
  std::string_view cut = text.substr(0, Utf8Offset(text, characters));
  while (!cut.empty() && cut.back() == ' ') cut.remove_suffix(1);
  return std::string(cut);
}

// The first address of a list, with its name and without, for a To field
// that cannot take the whole list.
std::string ShortAddressee(const std::string& list) {
  ObjectPtr<InternetAddressList> parsed(
      internet_address_list_parse(ReadingOptions(), list.c_str()));
  if (parsed != nullptr && internet_address_list_length(parsed.get()) > 0) {
    InternetAddress* first = internet_address_list_get_address(parsed.get(), 0);
    GText whole(internet_address_to_string(first, nullptr, FALSE));
    // The limit counts characters, not bytes. The name may be what makes the address too long, so
    // the bare address is tried next.
    if (whole != nullptr && IsValidUtf8(whole.get()) && Utf8Length(whole.get()) <= kMaxReplyTo) {
      return whole.get();
    }
    if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
      const char* address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
      if (address != nullptr && IsValidUtf8(address) && Utf8Length(address) <= kMaxReplyTo) {
        return address;
      }
    }
  }
  // Reached when the list yields no address, or when no form of the first one is valid UTF-8
  // within the limit.
  return CutToCharacters(list, kMaxReplyTo);
}

std::string Attribution(const Reading& reading) {
  std::string name = !reading.fromName.empty()  ? reading.fromName
                     : !reading.replyTo.empty() ? reading.replyTo
                                                : "The sender";
  if (reading.date.empty()) return name + " wrote:";
  return "On " + reading.date + ", " + name + " wrote:";
}

}  // namespace

std::string ReplySubject(std::string_view subject) {
  if (subject.size() >= 3 && (subject[0] == 'r' || subject[0] == 'R') &&
      (subject[1] == 'e' || subject[1] == 'E') && subject[2] == ':') {
    return std::string(subject);
  }
  return "Re: " + std::string(subject);
}

ReplyText ReplyTo(const Reading& reading) {
  ReplyText reply;
  reply.to = Utf8Length(reading.replyTo) <= kMaxReplyTo ? reading.replyTo
                                                        : ShortAddressee(reading.replyTo);
  // The prefix goes on before the cut and counts towards the limit: a 120-character subject
  // without "re:" keeps at most its first 95 characters.
  reply.subject = CutToCharacters(ReplySubject(reading.subject), kMaxReplySubject);
  reply.quoted = Attribution(reading) + "\n";
  std::size_t count = 0;
  std::string_view text = reading.text;
  // The limit is tested between lines, so the line that crosses it is quoted whole; the
  // attribution is not counted. A final LF leaves the text empty and adds no ">" line: "a\n\nb\n"
  // becomes "> a", ">", "> b".
  while (!text.empty() && count <= kQuoteLimit) {
    const std::size_t lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    const std::string quoted = line.empty() ? std::string(">") : "> " + std::string(line);
    reply.quoted += quoted + "\n";
    count += Utf8Length(quoted) + 1;
    // Without an LF this was the last line: lf + 1 would wrap to 0, remove nothing and quote the
    // same line again.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return reply;
}

}  // namespace zeb::mail
