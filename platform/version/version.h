// Version blocks: the version information a module file carries, built from
// a description in resources/, embedded in the module's ELF file in the
// section ".zebver", and read back the way the platform's version API reads
// it (size, load, query by path).
//
// Block layout (the 16-bit platform's version resource; all numbers
// little-endian, every key and value starting on a 4-byte boundary):
//
//   offset  width   field
//   0       2       cbBlock  length of this block with all its children
//   2       2       cbValue  length of the value
//   4       n       szKey    NUL-terminated 8-bit key, padded to 4 bytes
//   4+n     cbValue value, padded to 4 bytes
//   ...             children: blocks, up to cbBlock
//
// The root block's key is "VS_VERSION_INFO" and its value the 52-byte fixed
// file information (layout at FixedFileInfo). Its children are
// "StringFileInfo", holding one table per translation named for it (language
// and code page as eight hex digits, "040904E4") with one block per string
// (value: the NUL-terminated text, cbValue counting the NUL), and
// "VarFileInfo", holding "Translation" (value: pairs of 16-bit language and
// code page).
//
// A block's cbBlock ends with its last value or child; the padding that puts
// the next sibling on a 4-byte boundary belongs to neither. String tables are
// named "%04X%04X" (upper case, as resource compilers write them); a query
// may name them in either case.
//
// Query paths: "\" gives the fixed file information,
// "\VarFileInfo\Translation" the translation table,
// "\StringFileInfo\040904e4\CompanyName" a string. Keys compare without
// regard to case.
//
// Readers never trust a block: every offset and length is checked against the
// size given and against the enclosing block's cbBlock, and a block that does
// not fit gives "not there" (false, 0 or empty), never a read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zeb::version {

inline constexpr char kSectionName[] = ".zebver";
inline constexpr char kRootKey[] = "VS_VERSION_INFO";
inline constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// What a description's module is: a 16-bit Windows DLL (VOS_DOS_WINDOWS16,
// VFT_DLL), with every defined file flag meaningful (VS_FFI_FILEFLAGSMASK).
inline constexpr std::uint32_t kFileFlagsMask = 0x3F;
inline constexpr std::uint32_t kFileOsDosWindows16 = 0x00010001;
inline constexpr std::uint32_t kFileTypeDll = 2;

// Fixed file information, 52 bytes:
//   0 signature (0xFEEF04BD)   4 structVersion        8 fileVersionMS
//  12 fileVersionLS           16 productVersionMS    20 productVersionLS
//  24 fileFlagsMask           28 fileFlags           32 fileOS
//  36 fileType                40 fileSubtype         44 fileDateMS
//  48 fileDateLS
// A version a.b.c.d is MS = a << 16 | b, LS = c << 16 | d (1.0.0.1 is
// MS 0x00010000, LS 0x00000001).
struct FixedFileInfo {
  static constexpr std::size_t kSize = 52;
  std::uint32_t signature = kFixedSignature;
  std::uint32_t structVersion = 0x00010000;
  std::uint32_t fileVersionMS = 0;
  std::uint32_t fileVersionLS = 0;
  std::uint32_t productVersionMS = 0;
  std::uint32_t productVersionLS = 0;
  std::uint32_t fileFlagsMask = 0;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0;
  std::uint32_t fileType = 0;
  std::uint32_t fileSubtype = 0;
  std::uint32_t fileDateMS = 0;
  std::uint32_t fileDateLS = 0;

  bool operator==(const FixedFileInfo&) const = default;
};

void EncodeFixedFileInfo(const FixedFileInfo& info, std::uint8_t* out);  // kSize bytes
// Empty when there are fewer than kSize bytes or the signature is wrong.
std::optional<FixedFileInfo> DecodeFixedFileInfo(std::span<const std::uint8_t> bytes);

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;

  bool operator==(const Translation&) const = default;
};

struct VersionDescription {
  FixedFileInfo fixed;
  std::vector<Translation> translations;
  std::vector<std::pair<std::string, std::string>> strings;  // in block order
};

// Description file, one statement per line, '#' starts a comment:
//   FileVersion     1.0.0.1
//   ProductVersion  1.0.0.1
//   Translation     0409 04E4          (hexadecimal; may repeat)
//   String CompanyName  ZEB Software   (the rest of the line is the value)
// Version parts are decimal, 0..65535; translation numbers 1 to 4 hex digits.
// A comment is a line whose first non-blank character is '#', or a '#' after
// the numbers of a version or translation; a String value is the rest of its
// line with surrounding blanks trimmed, '#' included. Each version statement
// may appear once and each string name once; strings need a translation to
// be filed under. The fixed information gets kFileFlagsMask,
// kFileOsDosWindows16 and kFileTypeDll.
// On error: empty, and *error (when given) reads "line N: what is wrong".
std::optional<VersionDescription> ParseDescription(std::string_view text, std::string* error);

// The block in the layout above: one string table per translation, each
// holding every string. Empty when the block would not fit cbBlock's 16 bits.
std::vector<std::uint8_t> BuildBlock(const VersionDescription& description);

// Finds the ".zebver" section of an ELF file (64-bit, little-endian); empty
// when there is none or the file is not a well-formed ELF file. A section may
// hold padding after the root block.
std::vector<std::uint8_t> ReadEmbeddedBlock(const char* moduleFile);

// The platform's calls. Size: length of the version information of the
// module file (its root block's cbBlock), 0 when it has none, the root is
// malformed or the file does not open.
std::uint32_t GetVersionInfoSize(const char* moduleFile);
// Copies min(size, root block) bytes of the version information into out.
// False when the file has no well-formed version information.
bool GetVersionInfo(const char* moduleFile, void* out, std::uint32_t size);
// Key comparison: equal without regard to case (ASCII letters only).
bool KeysEqual(std::string_view a, std::string_view b);

// Finds a value by its query path inside a loaded block of `size` bytes;
// value and length point into the block. False when the path is not there or
// the blocks on the way do not fit. Empty components ("\\", a trailing "\")
// are skipped, so "\" and "" both give the root's value.
bool QueryVersionValue(const void* block, std::uint32_t size, const char* path, const void** value,
                       std::uint32_t* length);

// One block of a loaded block as a walk meets it, parents before children;
// key and value point into the loaded block. The root has depth 0.
struct BlockEntry {
  int depth = 0;
  std::string_view key;
  std::span<const std::uint8_t> value;
};
// Every block of a loaded block in order; empty when any of them does not fit.
std::optional<std::vector<BlockEntry>> ListBlocks(const void* block, std::uint32_t size);

// A readable listing for people and tests: the fixed information (versions as
// a.b.c.d), each translation, each string table with its strings quoted.
// Empty when the block is malformed.
std::optional<std::string> DumpBlock(const void* block, std::uint32_t size);

}  // namespace zeb::version
