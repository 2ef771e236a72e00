// Picture files (.pic): the text form in which bitmaps and icons are kept in
// resources/, read by the resource compiler. A picture is a palette image of
// at most 256 x 256 pixels in 16 colours:
//
//   # a comment line; blank lines are ignored too
//   size 36 36                 width height, first of all
//   color 0 000000             16 lines, indices 0..F in order, 0xRRGGBB
//   ...
//   color F FFFFFF
//   pixels                     then exactly <height> rows of exactly
//   0000777777FF...            <width> hexadecimal digits, one per pixel
//
// Digits and colours may be written in either case. Anything else — a
// missing or repeated section, a short or long row, a stray character,
// text after the last row — is an error naming the line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/rc/rc_diagnostic.h"

namespace zeb::rc {

inline constexpr int kPaletteSize = 16;
inline constexpr int kMaxPictureSide = 256;

struct PictureData {
  int width = 0;
  int height = 0;
  std::array<std::uint32_t, kPaletteSize> palette{};  // 0xRRGGBB
  std::vector<std::uint8_t> pixels;                   // width * height indices, rows from the top
};

// Parses the text of a picture file; `file` names it in diagnostics.
// Returns false and fills *error when the text is not a valid picture.
bool ParsePicture(std::string_view text, const std::string& file, PictureData* picture,
                  Diagnostic* error);

}  // namespace zeb::rc
