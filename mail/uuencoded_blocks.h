// Uuencoded files inside a text: a line "begin MODE NAME" (MODE three or
// four octal digits), lines of uuencoded data, and a line "end". A block
// counts only when every line between is one a uuencoder writes (a length
// character and that many bytes' worth of characters from ' ' to '`') and
// its "end" line comes; prose that merely begins with "begin 644" stays
// text. The data is decoded with GMime's uudecoder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::mail {

struct UuencodedBlock {
  std::size_t begin = 0;  // offset of its "begin" line in the text
  std::size_t end = 0;    // offset just past its "end" line (and that line's LF)
  std::string name;       // as its begin line writes it
  std::string bytes;      // decoded
};

// The blocks of a text with LF line ends, in order.
std::vector<UuencodedBlock> FindUuencodedBlocks(std::string_view text);

}  // namespace zeb::mail
