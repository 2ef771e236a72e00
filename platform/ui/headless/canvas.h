// A small RGB raster: what a window's client area, a button's face or a
// bitmap looks like, pixel by pixel, so tests can check pixels and people
// can look at a PNG of it. Pixels are 0xRRGGBB, row by row from the top;
// reads and writes outside the raster are ignored (reads give 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/resources.h"

namespace zeb::ui {

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // width * height

  Canvas() = default;
  Canvas(int width, int height, std::uint32_t fill);

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t At(int x, int y) const;
  void Set(int x, int y, std::uint32_t rgb);
};

// The picture's palette indexes resolved to colours (an index past the
// palette's 16 entries reads as black).
Canvas CanvasFromPicture(const Picture& picture);

// The raster as a PNG file: 8-bit RGB, unfiltered rows in stored (not
// compressed) deflate blocks. False when the file cannot be written.
std::vector<std::uint8_t> EncodePng(const Canvas& canvas);
bool WritePng(const Canvas& canvas, const std::string& path);

}  // namespace zeb::ui
