// The canvas: pixels within bounds, pictures resolved through their palette,
// and the PNG writer — byte for byte on a small image, and block by block on
// one too large for a single stored deflate block.
#include "platform/ui/headless/canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ui/headless/test_toys.h"
#include "tests/support/test_support.h"

namespace zeb::ui {
namespace {

std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(Canvas, PixelsOutsideAreIgnored) {
  Canvas canvas(3, 2, 0x123456);
  canvas.Set(2, 1, 0xFFABCDEF);  // only the colour bits are kept
  canvas.Set(3, 0, 0x111111);
  canvas.Set(-1, 0, 0x111111);
  EXPECT_EQ(canvas.At(2, 1), 0xABCDEFu);
  EXPECT_EQ(canvas.At(0, 0), 0x123456u);
  EXPECT_EQ(canvas.At(3, 0), 0u);
  EXPECT_EQ(canvas.At(0, -1), 0u);
  EXPECT_EQ(Canvas(-4, 2, 0).pixels.size(), 0u);
}

TEST(Canvas, PicturesResolveThroughTheirPalette) {
  const std::uint8_t pixels[] = {9, 15, 16, 255};
  const Canvas canvas = CanvasFromPicture({1, 2, 2, toys::kPalette, pixels});
  EXPECT_EQ(canvas.At(0, 0), toys::kRed);
  EXPECT_EQ(canvas.At(1, 0), 0xFFFFFFu);
  EXPECT_EQ(canvas.At(0, 1), 0u);  // past the palette: black
  EXPECT_EQ(canvas.At(1, 1), 0u);
}

TEST(Png, SmallImageIsExactlyTheReferenceFile) {
  // Red, green / blue, white; the reference was checked against an
  // independent zlib and PNG reader.
  const std::vector<std::uint8_t> reference = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00,
      0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x19, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x01, 0x01, 0x0E, 0x00, 0xF1, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00,
      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0xEE, 0x05, 0xFB, 0xDE, 0xDD, 0xEC, 0x2B,
      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  Canvas canvas(2, 2, 0);
  canvas.Set(0, 0, 0xFF0000);
  canvas.Set(1, 0, 0x00FF00);
  canvas.Set(0, 1, 0x0000FF);
  canvas.Set(1, 1, 0xFFFFFF);
  EXPECT_EQ(EncodePng(canvas), reference);

  zeb::testing::TempDir dir;
  ASSERT_TRUE(WritePng(canvas, dir / "small.png"));
  EXPECT_EQ(zeb::testing::ReadBytes(dir / "small.png"), reference);
  EXPECT_FALSE(WritePng(canvas, dir / "no-such-dir/small.png"));
}

TEST(Png, LargeImageSpansSeveralStoredBlocks) {
  Canvas canvas(200, 200, 0xC0C0C0);
  for (int x = 0; x < 200; ++x) canvas.Set(x, 150, 0x000000);
  const std::vector<std::uint8_t> png = EncodePng(canvas);
  const std::size_t idat = 8 + 12 + 13;  // after the signature and the IHDR chunk
  ASSERT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  const std::size_t length = BigEndian32(png, idat);
  std::size_t at = idat + 8 + 2;  // past the zlib header
  std::vector<std::uint8_t> raw;
  int blocks = 0;
  bool last = false;
  while (!last) {
    ASSERT_LT(at + 5, idat + 8 + length);
    last = png[at] == 1;
    const std::size_t n = png[at + 1] | png[at + 2] << 8;
    const std::size_t complement = png[at + 3] | png[at + 4] << 8;
    EXPECT_EQ(n ^ 0xFFFF, complement);
    raw.insert(raw.end(), png.begin() + at + 5, png.begin() + at + 5 + n);
    at += 5 + n;
    ++blocks;
  }
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(at + 4, idat + 8 + length);  // then the Adler-32, and the chunk ends
  ASSERT_EQ(raw.size(), 200u * (1 + 3 * 200));
  const std::size_t row = 150 * (1 + 3 * 200);
  EXPECT_EQ(raw[row], 0);  // filter: none
  EXPECT_EQ(raw[row + 1], 0x00);
  EXPECT_EQ(raw[row - 1], 0xC0);
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

}  // namespace
}  // namespace zeb::ui
