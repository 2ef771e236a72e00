// The address rules of a mail job; see mail_address.h.
#include "proto/mail_address.h"

#include "proto/netid_record.h"

namespace zeb::proto {
namespace {

constexpr std::size_t kMaxLabel = 63;

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// RFC 5322's atext: what a dot-atom is made of besides its dots.
bool IsAtext(char c) {
  return IsLetterOrDigit(c) ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsDotAtom(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.' ? text[i + 1] == '.' : !IsAtext(text[i])) return false;
  }
  return true;
}

bool IsPrintable(char c) {
  return c >= 0x20 && c <= 0x7E;
}

// The length of the quoted string at the start of text (quotes included),
// or 0 when it is not closed or holds what a quoted string may not.
std::size_t QuotedLength(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') return i + 1;
    if (!IsPrintable(text[i])) return 0;
    if (text[i] == '\\' && (++i == text.size() || !IsPrintable(text[i]))) return 0;
  }
  return 0;
}

bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') {
    return false;
  }
  for (const char c : label) {
    if (!IsLetterOrDigit(c) && c != '-') return false;
  }
  return true;
}

// A domain of labels, or a domain literal of RFC 5322's dtext.
bool IsDomain(std::string_view domain) {
  if (domain.size() >= 3 && domain.front() == '[' && domain.back() == ']') {
    for (const char c : domain.substr(1, domain.size() - 2)) {
      if (!IsPrintable(c) || c == ' ' || c == '[' || c == ']' || c == '\\') return false;
    }
    return true;
  }
  for (std::size_t start = 0;;) {
    const std::size_t dot = domain.find('.', start);
    if (!IsLabel(domain.substr(start, dot - start))) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// The local part at the start of an address, or an empty view when there is
// none of either form.
std::string_view LocalPartOf(std::string_view address) {
  if (address.front() == '"') return address.substr(0, QuotedLength(address));
  const std::string_view local = address.substr(0, address.find('@'));
  return IsDotAtom(local) ? local : std::string_view();
}

bool HasBlankOutsideQuotes(std::string_view address) {
  const std::size_t quoted = address.front() == '"' ? QuotedLength(address) : 0;
  return address.find(' ', quoted) != std::string_view::npos;
}

}  // namespace

AddressFault AddressFaultOf(std::string_view address) {
  if (address.empty()) return AddressFault::Empty;
  for (const char c : address) {
    if (static_cast<unsigned char>(c) >= 0x80) return AddressFault::EightBit;
    if (!IsPrintable(c)) return AddressFault::ControlByte;
  }
  if (address.front() == '-') return AddressFault::LeadingDash;
  if (HasBlankOutsideQuotes(address)) return AddressFault::Blank;
  if (address.size() > 1 && address.back() == ',') address.remove_suffix(1);
  if (address.size() > kMaxAddress) return AddressFault::Syntax;
  const std::string_view local = LocalPartOf(address);
  if (local.empty()) return AddressFault::Syntax;
  const std::string_view rest = address.substr(local.size());
  if (rest.empty()) return AddressFault::None;
  return rest.front() == '@' && IsDomain(rest.substr(1)) ? AddressFault::None
                                                         : AddressFault::Syntax;
}

bool IsSafeAddress(std::string_view address) {
  return AddressFaultOf(address) == AddressFault::None;
}

bool IsNetIdName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNetId) return false;
  for (const char c : name) {
    if (!IsLetterOrDigit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

bool IsPostingNetId(std::string_view name) {
  if (name.empty() || name.size() > kMaxNetId || name.front() == '.' || name.back() == '.') {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool ok =
        IsLetterOrDigit(c) || c == '_' || c == '-' || c == '+' || (c == '.' && name[i + 1] != '.');
    if (!ok) return false;
  }
  return true;
}

}  // namespace zeb::proto
