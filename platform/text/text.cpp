// Bounded text handling for fixed char arrays; see text.h.
//
// Every function takes the full size of its destination and never writes at
// or past dst[size]; a destination of size > 0 always ends terminated, so a
// later strlen on it cannot run off the field.
#include "platform/text/text.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace zeb {

namespace {

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::size_t BoundedLength(const char* field, std::size_t size) {
  if (field == nullptr || size == 0) return 0;
  const void* end = std::memchr(field, '\0', size);
  return end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - field);
}

bool CopyText(char* dst, std::size_t size, std::string_view text) {
  if (dst == nullptr || size == 0) return false;
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  if (n > 0) std::memmove(dst, text.data(), n);
  dst[n] = '\0';
  return n == text.size();
}

// An unterminated destination is a full one: it is terminated at its last
// byte and nothing is appended.
bool AppendText(char* dst, std::size_t size, std::string_view text) {
  if (dst == nullptr || size == 0) return false;
  const std::size_t used = BoundedLength(dst, size);
  if (used == size) {
    dst[size - 1] = '\0';
    return false;
  }
  if (text.size() > size - 1 - used) return false;
  if (!text.empty()) std::memmove(dst + used, text.data(), text.size());
  dst[used + text.size()] = '\0';
  return true;
}

bool FormatText(char* dst, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool fitted = FormatTextV(dst, size, format, args);
  va_end(args);
  return fitted;
}

bool FormatTextV(char* dst, std::size_t size, const char* format, va_list args) {
  if (dst == nullptr || size == 0) return false;
  const int n = std::vsnprintf(dst, size, format, args);
  if (n < 0) {
    dst[0] = '\0';
    return false;
  }
  return static_cast<std::size_t>(n) < size;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<std::size_t>(n));
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  }
  va_end(again);
  return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string LfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string CrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace zeb
