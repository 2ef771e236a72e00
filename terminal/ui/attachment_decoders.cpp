// The line decoders of attachment extraction; see attachment_decoders.h.
#include "terminal/ui/attachment_decoders.h"

#include <algorithm>

namespace zeb::terminal {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
  // The LF goes first, since a CR before it is at the end only once the LF is gone.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

int UuValue(char ch) {
  // 'M' (77) gives 45; a blank (32) and a backquote (96) both give 0, because 96 - 32 = 64 loses
  // its only bit to the mask.
  return (static_cast<unsigned char>(ch) - 32) & 63;
}

// Bytes written to a bounded output; Put refuses once it is full.
class ByteSink {
 public:
  explicit ByteSink(std::span<std::uint8_t> out) : out_(out) {}
  bool Put(int byte) {
    if (count_ == out_.size()) return false;
    // The mask drops the bits above the low eight, so callers may pass shifted sums that still
    // hold bits of the byte before.
    out_[count_++] = static_cast<std::uint8_t>(byte & 255);
    return true;
  }
  std::size_t count() const { return count_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t count_ = 0;
};

// One base64 group of `size` (2 to 4) values; false when the line's data
// ends with it (a pad mark, a short group or a full output).
bool DecodeGroup(const int (&v)[4], int size, ByteSink& sink) {
  if (v[0] == kBase64Pad || v[1] == kBase64Pad) return false;
  // "QUJD" has the values 16, 20, 9, 3: 16 * 4 + 1 = 65, then 20 * 16 + 2 = 322, kept as 66, then
  // 9 * 64 + 3 = 579, kept as 67, which is "ABC".
  if (!sink.Put(v[0] * 4 + v[1] / 16)) return false;
  if (size < 3 || v[2] == kBase64Pad) return false;
  if (!sink.Put(v[1] * 16 + v[2] / 4)) return false;
  if (size < 4 || v[3] == kBase64Pad) return false;
  return sink.Put(v[2] * 64 + v[3]);
}

}  // namespace

int Base64Value(char ch) {
  if (ch >= 'A' && ch <= 'Z') return ch - 'A';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9') return ch - '0' + 52;
  if (ch == '+') return 62;
  if (ch == '/') return 63;
  if (ch == '=') return kBase64Pad;
  return kBase64Invalid;
}

std::size_t UudecodeLine(std::string_view line, std::span<std::uint8_t> out) {
  line = WithoutLineEnd(line);
  if (line.empty()) return 0;
  const std::size_t announced = static_cast<std::size_t>(UuValue(line[0]));
  const std::string_view data = line.substr(1);
  // The sink is cut to the announced count, and its refusal is the only thing that ends the loop
  // below; a count of 0 ends it at the first Put.
  ByteSink sink(out.first(std::min(announced, out.size())));
  auto value = [&](std::size_t k) { return k < data.size() ? UuValue(data[k]) : 0; };
  for (std::size_t at = 0;; at += 4) {
    const int a = value(at), b = value(at + 1), c = value(at + 2), d = value(at + 3);
    if (!sink.Put(a * 4 + b / 16) || !sink.Put(b * 16 + c / 4) || !sink.Put(c * 64 + d)) break;
  }
  return sink.count();
}

std::size_t Base64DecodeLine(std::string_view line, std::span<std::uint8_t> out) {
  ByteSink sink(out);
  int group[4] = {};
  int size = 0;
  for (const char ch : line) {
    const int v = Base64Value(ch);
    if (v == kBase64Invalid) continue;
    group[size++] = v;
    if (size < 4) continue;
    if (!DecodeGroup(group, 4, sink)) return sink.count();
    size = 0;
  }
  // The group still holds values of the group before it, so size tells DecodeGroup how many are
  // current. A single value is 6 bits, too few for a byte.
  if (size >= 2) DecodeGroup(group, size, sink);
  return sink.count();
}

}  // namespace zeb::terminal
