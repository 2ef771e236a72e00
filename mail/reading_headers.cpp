// Headers for the reader; see reading_headers.h.
#include "mail/reading_headers.h"

#include "mail/charset_text.h"
#include "mail/gmime_library.h"
#include "mail/header_text.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

using AddressList = ObjectPtr<InternetAddressList>;

// The parser sees the value only after WithQWords has rewritten it, and the local string keeps
// that buffer alive through the call. The result owns the list; it may be null or have no entries,
// so both callers test for each before using it.
AddressList ParsedList(std::string_view raw) {
  const std::string text = WithQWords(raw);
  return AddressList(internet_address_list_parse(ReadingOptions(), text.c_str()));
}

struct Shown {
  const char* name;
  bool addresses;
};

// Table order is output order. A true flag sends the value through address parsing; with false it
// is decoded as text, except Date, which ReaderHeaders picks out by name.
constexpr Shown kShown[] = {
    {"From", true}, {"To", true}, {"Cc", true}, {"Subject", false}, {"Date", false}};

}  // namespace

// A missing header and a blank one both come back empty, so a caller that must tell them apart has
// to ask the header list itself, as ReaderHeaders does.
std::string RawHeader(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  if (headers == nullptr) return {};
  GMimeHeader* header = g_mime_header_list_get_header(headers, name);
  if (header == nullptr) return {};
  const char* raw = g_mime_header_get_raw_value(header);
  return raw == nullptr ? std::string() : BlanksCollapsed(raw);
}

std::string AddressListText(std::string_view raw) {
  AddressList list = ParsedList(raw);
  if (list == nullptr || internet_address_list_length(list.get()) == 0) {
    return DecodedHeaderText(raw);
  }
  // FALSE leaves the names as readable text instead of encoding them again for transport.
  GText text(internet_address_list_to_string(list.get(), nullptr, FALSE));
  if (text == nullptr) return DecodedHeaderText(raw);
  const std::string shown(text.get());
  // The choice is made for the whole string: one invalid UTF-8 sequence has all of it converted
  // from Windows-1252.
  return IsValidUtf8(shown) ? shown : Utf8FromWindows1252(shown);
}

// Only entry 0 is looked at. If it is a group without a name, it has no address to fall back on
// and the result is empty.
std::string FirstName(std::string_view raw) {
  AddressList list = ParsedList(raw);
  if (list == nullptr || internet_address_list_length(list.get()) == 0) {
    return DecodedHeaderText(raw);
  }
  InternetAddress* first = internet_address_list_get_address(list.get(), 0);
  const char* name = internet_address_get_name(first);
  std::string text;
  if (name != nullptr && *name != '\0') {
    // Copied because the name belongs to the list, which is released on return.
    text = name;
  } else if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
    const char* address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
    if (address != nullptr) text = address;
  }
  return IsValidUtf8(text) ? text : Utf8FromWindows1252(text);
}

std::vector<HeaderLine> ReaderHeaders(GMimeObject* message) {
  std::vector<HeaderLine> lines;
  for (const Shown& shown : kShown) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(message);
    // Tests presence, not content, so a header with a blank value still gets its line.
    if (headers == nullptr || !g_mime_header_list_contains(headers, shown.name)) continue;
    const std::string raw = RawHeader(message, shown.name);
    std::string value;
    if (shown.addresses) {
      value = AddressListText(raw);
    } else if (std::string_view(shown.name) == "Date") {
      value = ValidUtf8(IsValidUtf8(raw) ? raw : Utf8FromWindows1252(raw));
    } else {
      value = DecodedHeaderText(raw);
    }
    lines.push_back({shown.name, value});
  }
  return lines;
}

void ReadReplyHeaders(GMimeObject* message, Reading& reading) {
  const std::string replyTo = RawHeader(message, "Reply-To");
  const std::string from = RawHeader(message, "From");
  // A blank Reply-To counts as absent, so replies then go to From.
  reading.replyTo = AddressListText(replyTo.empty() ? from : replyTo);
  reading.fromName = from.empty() ? std::string() : FirstName(from);
  reading.subject = DecodedHeaderText(RawHeader(message, "Subject"));
  const std::string date = RawHeader(message, "Date");
  reading.date = IsValidUtf8(date) ? date : Utf8FromWindows1252(date);
}

}  // namespace zeb::mail
