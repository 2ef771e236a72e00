// Header fields and mailboxes; see header_fields.h.
#include "site/delivery/header_fields.h"

#include "platform/text/text.h"

namespace zeb::site {
namespace {

// Takes the next line off `rest`, without its LF or CR LF.
std::string_view NextLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool IsContinuation(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The name of a field line, or empty for a line that is none.
std::string_view FieldName(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    if (line[i] <= ' ' || line[i] > '~') return {};
  }
  return line.substr(0, colon);
}

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Reads the quoted string starting at value[i] == '"' into *out, escapes
// resolved; returns the index after its closing quote.
std::size_t ReadQuoted(std::string_view value, std::size_t i, std::string* out) {
  for (++i; i < value.size(); ++i) {
    if (value[i] == '"') return i + 1;
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    *out += value[i];
  }
  return i;
}

// Reads the (possibly nested) comment starting at value[i] == '(' into *out
// (when out is not null); returns the index after its closing parenthesis.
std::size_t ReadComment(std::string_view value, std::size_t i, std::string* out) {
  int depth = 0;
  for (; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      c = value[++i];
    } else if (c == '(' && depth++ == 0) {
      continue;
    } else if (c == ')' && --depth == 0) {
      return i + 1;
    }
    if (out != nullptr) *out += c;
  }
  return i;
}

// Reads the address in angle brackets starting at value[i] == '<'; returns
// the index after the closing bracket.
std::size_t ReadAngle(std::string_view value, std::size_t i, std::string* out) {
  const std::size_t close = value.find('>', i + 1);
  *out = std::string(value.substr(i + 1, close == std::string_view::npos ? close : close - i - 1));
  return close == std::string_view::npos ? value.size() : close + 1;
}

}  // namespace

std::optional<std::string> HeaderField(std::string_view message, std::string_view name) {
  std::optional<std::string> value;
  std::string_view rest = message;
  while (!rest.empty()) {
    const std::string_view line = NextLine(rest);
    if (line.empty()) break;  // the end of the header
    if (IsContinuation(line)) {
      if (value) value->append(line);
      continue;
    }
    if (value) break;  // the field is complete
    const std::string_view field = FieldName(line);
    if (!field.empty() && EqualsNoCase(field, name))
      value = std::string(line.substr(field.size() + 1));
  }
  return value;
}

Mailbox FirstMailbox(std::string_view value) {
  std::string phrase;
  std::string angle;
  std::string comment;
  bool hasAngle = false;
  std::size_t i = 0;
  while (i < value.size() && value[i] != ',' && !hasAngle) {
    const char c = value[i];
    if (c == '"') {
      i = ReadQuoted(value, i, &phrase);
    } else if (c == '(') {
      i = ReadComment(value, i, comment.empty() ? &comment : nullptr);
    } else if (c == '<') {
      i = ReadAngle(value, i, &angle);
      hasAngle = true;
    } else {
      phrase += c;
      ++i;
    }
  }
  if (hasAngle) return {Trimmed(phrase), Trimmed(angle)};
  return {Trimmed(comment), Trimmed(phrase)};
}

}  // namespace zeb::site
