// The character sets of a posting's texts; see text_charset.h.
#include "server/gateway/text_charset.h"

#include <optional>

#include "platform/text/utf8.h"

namespace zeb::server {
namespace {

// ASCII is turned away first because it is valid UTF-8 as well: "Ann Lee" counts as Windows-1252,
// and a text is UTF-8 here only with a byte of 128 or above.
bool IsUtf8HostText(std::string_view bytes) {
  return !IsAscii(bytes) && IsValidUtf8(bytes);
}

std::string AsUtf8(const CharsetText& text) {
  return text.charset == TextCharset::Utf8 ? text.bytes : Utf8FromWindows1252(text.bytes);
}

}  // namespace

const char* CharsetName(TextCharset charset) {
  return charset == TextCharset::Utf8 ? "utf-8" : "windows-1252";
}

// Unlike HostText, a plain ASCII text of a UTF-8 posting is labelled UTF-8, and nothing is
// converted: only the label depends on the check.
CharsetText CallerText(std::string_view bytes, proto::PostCharset posting) {
  const bool utf8 = posting == proto::PostCharset::Utf8 && IsValidUtf8(bytes);
  return {std::string(bytes), utf8 ? TextCharset::Utf8 : TextCharset::Windows1252};
}

CharsetText HostText(std::string_view bytes) {
  if (!IsUtf8HostText(bytes)) return {std::string(bytes), TextCharset::Windows1252};
  std::optional<std::string> windows = Windows1252FromUtf8(bytes);
  // One character without a place in Windows-1252 leaves this empty, and the whole text then stays
  // UTF-8.
  if (windows) return {std::move(*windows), TextCharset::Windows1252};
  return {std::string(bytes), TextCharset::Utf8};
}

CharsetText Joined(const CharsetText& first, const CharsetText& second) {
  if (first.charset == second.charset) return {first.bytes + second.bytes, first.charset};
  return {AsUtf8(first) + AsUtf8(second), TextCharset::Utf8};
}

std::string_view CutCallerText(std::string_view text, std::size_t maxBytes,
                               proto::PostCharset posting) {
  if (posting == proto::PostCharset::Utf8) return CutUtf8(text, maxBytes);
  return text.substr(0, maxBytes);
}

std::string_view CutHostText(std::string_view text, std::size_t maxBytes) {
  // The set is judged on the whole text, before the cut, since a cut inside a character would make
  // valid UTF-8 look like Windows-1252.
  if (IsUtf8HostText(text)) return CutUtf8(text, maxBytes);
  return text.substr(0, maxBytes);
}

}  // namespace zeb::server
