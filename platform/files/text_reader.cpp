// Text-mode line reading; see files.h.
//
// The CR LF translation happens on the byte stream, below the line cutting,
// so a pair is translated wherever it falls: also when the CR is the last
// byte one read can take and its LF would start the next. A CR followed by
// anything else (or by the end of the file) is delivered as it stands.
#include <algorithm>

#include "platform/files/files.h"

namespace zeb {

bool TextReader::Open(const char* path) {
  Close();
  if (path == nullptr) return false;
  file_ = std::fopen(NativePath(path).c_str(), "rbe");  // 'e': close on exec
  return file_ != nullptr;
}

void TextReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  pending_ = -1;
}

int TextReader::Next() {
  int c = pending_;
  pending_ = -1;
  if (c == -1) c = std::getc(file_);
  if (c != '\r') return c;
  const int after = std::getc(file_);
  if (after == '\n') return '\n';
  if (after != EOF) pending_ = after;
  return '\r';
}

std::size_t TextReader::ReadLine(char* out, std::size_t size) {
  if (out == nullptr || size == 0) return 0;
  const std::size_t limit = std::min(size - 1, kMaxLineRead);
  std::size_t n = 0;
  while (file_ != nullptr && n < limit) {
    const int c = Next();
    if (c == EOF) break;
    out[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  out[n] = '\0';
  return n;
}

}  // namespace zeb
