// The system's 8-bit texts are in the Windows character set, Windows-1252:
// ASCII and Latin-1 in 0x00-0x7F and 0xA0-0xFF, typographic marks and a few
// letters (the euro sign, curly quotes, dashes, Œ, Š, Ÿ...) in 0x80-0x9F.
// Five bytes of that range hold no character (0x81, 0x8D, 0x8F, 0x90,
// 0x9D); they stand for the C1 controls of the same value, as Windows
// itself maps them, so that every byte has a character and every text
// comes back byte for byte.
#pragma once

#include <optional>

namespace zeb {

// The Unicode character of a byte.
char32_t Windows1252Char(unsigned char byte);
// The byte of a Unicode character; nothing for one the set has no place for.
std::optional<unsigned char> Windows1252Byte(char32_t code);

}  // namespace zeb
