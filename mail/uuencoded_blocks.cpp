// Uuencoded blocks in a text; see uuencoded_blocks.h.
#include "mail/uuencoded_blocks.h"

#include <gmime/gmime.h>

#include "mail/gmime_library.h"

namespace zeb::mail {
namespace {

struct Line {
  std::size_t start;
  std::size_t next;  // where the following line starts
  std::string_view text;
};

Line LineAt(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
  std::string_view line = text.substr(at, stop - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {at, lf == std::string_view::npos ? text.size() : lf + 1, line};
}

// The file name of a "begin MODE NAME" line; empty when it is none.
std::string_view BeginLineName(std::string_view line) {
  if (!line.starts_with("begin ")) return {};
  std::size_t at = 6;
  std::size_t digits = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '7') ++at, ++digits;
  if ((digits != 3 && digits != 4) || at >= line.size() || line[at] != ' ') return {};
  std::string_view name = line.substr(at + 1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  return name;
}

// A line a uuencoder writes: its length character, then the characters of
// that many bytes (encoders differ in trailing padding, so more may follow).
bool IsDataLine(std::string_view line) {
  if (line.empty()) return false;
  for (const char c : line) {
    if (c < ' ' || c > '`') return false;
  }
  const std::size_t bytes = (line[0] - ' ') & 63;
  const std::size_t needed = (bytes * 4 + 2) / 3;
  return line.size() + 1 >= 1 + needed;  // one stripped trailing blank is forgiven
}

std::string Decoded(std::string_view text, std::size_t from, std::size_t to) {
  std::string data(text.substr(from, to - from));
  std::string out(data.size() + 4, '\0');
  int state = GMIME_UUDECODE_STATE_BEGIN;
  guint32 save = 0;
  const std::size_t length = g_mime_encoding_uudecode_step(
      reinterpret_cast<const unsigned char*>(data.data()), data.size(),
      reinterpret_cast<unsigned char*>(out.data()), &state, &save);
  out.resize(length);
  return out;
}

}  // namespace

std::vector<UuencodedBlock> FindUuencodedBlocks(std::string_view text) {
  ReadingOptions();
  std::vector<UuencodedBlock> blocks;
  for (std::size_t at = 0; at < text.size();) {
    const Line begin = LineAt(text, at);
    at = begin.next;
    const std::string_view name = BeginLineName(begin.text);
    if (name.empty()) continue;
    std::size_t scan = begin.next;
    bool ended = false;
    while (scan < text.size()) {
      const Line line = LineAt(text, scan);
      if (line.text == "end") {
        ended = true;
        break;
      }
      if (!IsDataLine(line.text)) break;
      scan = line.next;
    }
    if (!ended) continue;
    const Line endLine = LineAt(text, scan);
    blocks.push_back(
        {begin.start, endLine.next, std::string(name), Decoded(text, begin.next, endLine.start)});
    at = endLine.next;
  }
  return blocks;
}

}  // namespace zeb::mail
