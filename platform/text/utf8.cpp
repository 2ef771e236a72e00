// UTF-8 beside Windows-1252; see utf8.h.
#include "platform/text/utf8.h"

#include "platform/text/windows1252.h"

namespace zeb {
namespace {

// The top two bits of a continuation byte are 10, which covers 0x80 to 0xBF. A lead byte such as
// 0xE4 has 11 there, so walking back over continuation bytes stops at the lead.
bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

}  // namespace

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // Plain char may be signed, and 0xE9 would then compare as negative; the cast makes the test
    // cover 0x80 to 0xFF.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The caller must pass `at` < text.size(). Any failure leaves U+FFFD in *code and returns 1, so
// each loop over a text moves on by at least one byte and picks up again right after the bad one.
std::size_t DecodeUtf8At(std::string_view text, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  *code = kReplacementCharacter;
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  // 0xC0 and 0xC1 are left out because they could only start an overlong form of ASCII, and leads
  // above 0xF4 because they pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 1;
  }
  if (at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!IsContinuation(byte(at + i))) return 1;
    // Each continuation byte adds six bits: E4 BD A0 goes 0x4, 0x13D, 0x4F60.
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // The lead ranges alone still let through E0 80 80 (0, below the least 0x800), ED A0 80 (the
  // surrogate 0xD800) and F4 90 80 80 (0x110000).
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 1;
  *code = value;
  return length;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    const std::size_t length = DecodeUtf8At(text, at, &code);
    // A failed decode reports U+FFFD with length 1, while the character U+FFFD itself takes three
    // bytes; the length tells them apart.
    if (code == kReplacementCharacter && !(length == 3 && text.substr(at, 3) == "\xEF\xBF\xBD")) {
      return false;
    }
    at += length;
  }
  return true;
}

// The lead byte carries the high bits and each following byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacementCharacter;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string Utf8FromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (const char c : bytes) AppendUtf8(out, Windows1252Char(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> Windows1252FromUtf8(std::string_view text) {
  if (!IsValidUtf8(text)) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t code;
    at += DecodeUtf8At(text, at, &code);
    const std::optional<unsigned char> byte = Windows1252Byte(code);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
  }
  return out;
}

// UTF-8 has to be tried before Windows-1252, because every byte string reads as Windows-1252.
// "caf\xE9" is not valid UTF-8, so its last byte becomes C3 A9.
std::string StoredTextToUtf8(std::string_view stored) {
  if (IsAscii(stored)) return std::string(stored);
  if (IsValidUtf8(stored)) return std::string(stored);
  return Utf8FromWindows1252(stored);
}

// A text that is not valid UTF-8 also comes back unchanged.
std::string StoredTextFromUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::optional<std::string> windows = Windows1252FromUtf8(text);
  return windows ? std::move(*windows) : std::string(text);
}

bool FitsWindows1252(std::string_view text) {
  return IsAscii(text) || Windows1252FromUtf8(text).has_value();
}

// The limit counts stored bytes, so the result may be longer than maxBytes in UTF-8: three é cut
// to 2 keep two é, four bytes here but two when stored.
std::string_view CutForStorage(std::string_view text, std::size_t maxBytes) {
  // The first maxBytes characters, when the Windows set holds them, take one
  // byte each; else the text is stored in UTF-8.
  const std::string_view characters = text.substr(0, Utf8Offset(text, maxBytes));
  return FitsWindows1252(characters) ? characters : CutUtf8(text, maxBytes);
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t cut = maxBytes;
  // Back over the continuation bytes of the character the cut falls in,
  // then past its lead byte too, unless that character ends at the cut.
  std::size_t lead = cut;
  // text[cut] is the first byte dropped; if it is no continuation byte, the cut is already on a
  // boundary. For "aé你" cut at 5 the walk goes from 5 to the lead at 3, whose three bytes would
  // end at 6, so the cut moves to 3.
  while (lead > 0 && cut - lead < 4 && IsContinuation(static_cast<unsigned char>(text[lead]))) {
    --lead;
  }
  if (lead < cut) {
    char32_t code;
    const std::size_t length = DecodeUtf8At(text, lead, &code);
    // A byte that starts no valid sequence decodes with length 1, so the cut stays where it was.
    if (lead + length > cut) cut = lead;
  }
  return text.substr(0, cut);
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    char32_t code;
    at += DecodeUtf8At(text, at, &code);
  }
  return count;
}

// Counts as Utf8Length does, an invalid byte being one character. In "aé你" the character numbered
// 2 starts at offset 3.
std::size_t Utf8Offset(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < characters && at < text.size(); ++n) {
    char32_t code;
    at += DecodeUtf8At(text, at, &code);
  }
  return at;
}

}  // namespace zeb
