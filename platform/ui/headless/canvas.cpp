// The canvas, its filling from palette pictures, and its PNG encoding: an
// 8-bit RGB image whose zlib stream holds the unfiltered rows in stored
// deflate blocks, so no compressor is needed; chunks carry their CRC-32 and
// the stream its Adler-32, as every PNG reader checks.
#include "platform/ui/headless/canvas.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

namespace zeb::ui {

namespace {

// Highest byte first, the order PNG uses for sizes and checksums: a width of 2 becomes 00 00 00
// 02.
void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Works a byte at a time through a table built once, on the first call. Each entry is the effect
// of eight single-bit steps on one byte value.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  // Starting from all ones makes leading zero bytes count, and the final inversion is part of the
  // checksum PNG readers expect.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Both sums stay below 65521, so each fits its 16-bit half. Six 0xFF bytes among zeros give a = 1
// + 6 * 255 = 1531, or 0x05FB; empty input gives 1.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// A chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, without type or CRC.
  PutBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  // Marks where the type begins, so that the CRC leaves out the length before it.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian32(out, Crc32(out.data() + typeAt, out.size() - typeAt));
}

// The raw bytes as a zlib stream of stored deflate blocks.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
  // The largest size a stored block's 16-bit length can hold; 120200 raw bytes split into 65535
  // and 54665.
  constexpr std::size_t kBlock = 65535;
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t at = 0;
  // The body runs once even for empty input, because a deflate stream needs a final block.
  do {
    const std::size_t n = std::min(kBlock, raw.size() - at);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    // Length and complement go low byte first, unlike the rest of the file: 14 bytes give 0E 00 F1
    // FF.
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    out.insert(out.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  PutBigEndian32(out, Adler32(raw));
  return out;
}

}  // namespace

// Negative sizes become 0. The pixel count must use this->width and this->height, since the plain
// names mean the unclamped parameters.
Canvas::Canvas(int width, int height, std::uint32_t fill)
    : width(width > 0 ? width : 0),
      height(height > 0 ? height : 0),
      pixels(static_cast<std::size_t>(this->width) * this->height, fill) {}

std::uint32_t Canvas::At(int x, int y) const {
  return Contains(x, y) ? pixels[static_cast<std::size_t>(y) * width + x] : 0;
}

void Canvas::Set(int x, int y, std::uint32_t rgb) {
  if (Contains(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = rgb & 0xFFFFFF;
}

Canvas CanvasFromPicture(const Picture& picture) {
  // Starts black, so a picture without pixels or palette still yields a raster of its size.
  Canvas canvas(picture.width, picture.height, 0);
  if (picture.pixels == nullptr || picture.palette == nullptr) return canvas;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const std::uint8_t index = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
      canvas.Set(x, y, index < 16 ? picture.palette[index] : 0);
    }
  }
  return canvas;
}

std::vector<std::uint8_t> EncodePng(const Canvas& canvas) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBigEndian32(header, static_cast<std::uint32_t>(canvas.width));
  PutBigEndian32(header, static_cast<std::uint32_t>(canvas.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);

  std::vector<std::uint8_t> raw;
  // One filter byte and three bytes per pixel in each row: a 2 by 2 image takes 14.
  raw.reserve(static_cast<std::size_t>(canvas.height) * (1 + 3 * canvas.width));
  for (int y = 0; y < canvas.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < canvas.width; ++x) {
      const std::uint32_t rgb = canvas.At(x, y);
      raw.push_back(static_cast<std::uint8_t>(rgb >> 16));
      raw.push_back(static_cast<std::uint8_t>(rgb >> 8));
      raw.push_back(static_cast<std::uint8_t>(rgb));
    }
  }
  PutChunk(out, "IDAT", StoredZlib(raw));
  PutChunk(out, "IEND", {});
  return out;
}

bool WritePng(const Canvas& canvas, const std::string& path) {
  const std::vector<std::uint8_t> bytes = EncodePng(canvas);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  // On a short write the unique_ptr closes the file; what was written stays on disk.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return false;
  // Buffered bytes may reach the disk only at the close, so its result counts too. Releasing the
  // pointer first prevents a second close.
  return std::fclose(file.release()) == 0;
}

}  // namespace zeb::ui
