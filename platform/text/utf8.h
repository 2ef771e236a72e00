// UTF-8 texts beside the system's 8-bit Windows-1252 ones.
//
// The terminal module works in UTF-8 throughout, so that a caller reads and
// writes every script. What it stores and sends keeps the form the system's
// files and peers have always had wherever the text allows it:
//
//   storing   a text whose every character has a place in Windows-1252 is
//             stored as Windows-1252 bytes (exactly the bytes the system
//             always wrote); any other text is stored as UTF-8.
//   reading   stored bytes that are valid UTF-8 and hold a byte of 128 or
//             above read as UTF-8; all others (ASCII included) read as
//             Windows-1252.
//
// So every file the system wrote before reads as it always did, and a text
// that needs more than the Windows set comes back whole. The one text read
// differently is a Windows-1252 one whose bytes happen to form UTF-8 ("Ã©"
// for "é"), which ordinary writing does not produce.
//
// Cuts at a byte count never split a UTF-8 character; Utf8Length counts
// characters, a byte that is not part of a valid sequence as one.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeb {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsAscii(std::string_view text);
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 bytes of a character (U+FFFD for one that is not a
// Unicode scalar value).
void AppendUtf8(std::string& out, char32_t code);

// The characters of a UTF-8 text, in order; an invalid byte gives U+FFFD.
// Returns how many bytes the character at `at` takes and sets *code.
std::size_t DecodeUtf8At(std::string_view text, std::size_t at, char32_t* code);

std::string Utf8FromWindows1252(std::string_view bytes);
// The Windows-1252 bytes of a UTF-8 text; nothing when a character has no
// place in the set or the text is not valid UTF-8.
std::optional<std::string> Windows1252FromUtf8(std::string_view text);

// The rules above.
std::string StoredTextToUtf8(std::string_view stored);
std::string StoredTextFromUtf8(std::string_view text);
// Whether the text goes out as Windows-1252 (true) or needs UTF-8.
bool FitsWindows1252(std::string_view text);
// The longest start of a UTF-8 text whose stored form takes at most
// `maxBytes` bytes (a field of a record, a packet's text).
std::string_view CutForStorage(std::string_view text, std::size_t maxBytes);

// The longest start of the text of at most `maxBytes` bytes that ends on a
// character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
std::size_t Utf8Length(std::string_view text);
// The byte offset where the character numbered `characters` (from 0) starts,
// or the text's size when it has fewer.
std::size_t Utf8Offset(std::string_view text, std::size_t characters);

}  // namespace zeb
