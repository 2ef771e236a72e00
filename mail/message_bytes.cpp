// Message bytes made ready for the parser; see message_bytes.h.
#include "mail/message_bytes.h"

#include <set>

namespace zeb::mail {
namespace {

bool IsFieldLine(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] > ' ' && line[at] < 127 && line[at] != ':') ++at;
  if (at == 0) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() && line[at] == ':';
}

}  // namespace

std::optional<std::string> WithHeaderSeparator(std::string_view bytes) {
  std::size_t at = 0;
  bool first = true;
  while (at < bytes.size()) {
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
    std::string_view line = bytes.substr(at, next - at);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    const bool mbox = first && line.starts_with("From ");
    const bool folded = !first && (line[0] == ' ' || line[0] == '\t');
    if (!mbox && !folded && !IsFieldLine(line)) {
      std::string fixed(bytes.substr(0, at));
      fixed += '\n';
      fixed.append(bytes.substr(at));
      return fixed;
    }
    first = false;
    at = next;
  }
  return std::nullopt;
}

std::optional<std::string> WithoutBoundaryPadding(std::string_view bytes,
                                                  const std::vector<std::string>& boundaries) {
  const std::set<std::string_view> known(boundaries.begin(), boundaries.end());
  std::string fixed;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t lf = bytes.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::size_t content = end;
    if (content > at && bytes[content - 1] == '\r') --content;
    std::size_t trimmed = content;
    while (trimmed > at && (bytes[trimmed - 1] == ' ' || bytes[trimmed - 1] == '\t')) --trimmed;
    if (trimmed < content && bytes.substr(at, 2) == "--") {
      std::string_view boundary = bytes.substr(at + 2, trimmed - at - 2);
      bool match = known.contains(boundary);
      if (!match && boundary.ends_with("--")) {
        match = known.contains(boundary.substr(0, boundary.size() - 2));
      }
      if (match) {
        fixed.append(bytes.substr(copied, trimmed - copied));
        copied = content;
        changed = true;
      }
    }
    at = lf == std::string_view::npos ? bytes.size() : lf + 1;
  }
  if (!changed) return std::nullopt;
  fixed.append(bytes.substr(copied));
  return fixed;
}

}  // namespace zeb::mail
