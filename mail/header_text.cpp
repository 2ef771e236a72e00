// Header texts decoded; see header_text.h.
#include "mail/header_text.h"

#include <string>

#include "mail/gmime_library.h"
#include "platform/text/utf8.h"

namespace zeb::mail {
namespace {

// Folding undone: each line break and the blanks after it become one blank.
std::string Unfolded(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    while (i + 1 < raw.size() && (raw[i + 1] == '\r' || raw[i + 1] == '\n')) ++i;
    if (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) {
      while (i + 1 < raw.size() && (raw[i + 1] == ' ' || raw[i + 1] == '\t')) ++i;
    }
    out += ' ';
  }
  return out;
}

}  // namespace

std::string DecodedHeaderText(std::string_view raw) {
  const std::string unfolded = Unfolded(raw);
  GText decoded(g_mime_utils_header_decode_text(ReadingOptions(), unfolded.c_str()));
  if (decoded == nullptr) return StoredTextToUtf8(unfolded);
  std::string text(decoded.get());
  // GMime gives UTF-8; what it could not convert is made valid here.
  return IsValidUtf8(text) ? text : Utf8FromWindows1252(text);
}

}  // namespace zeb::mail
