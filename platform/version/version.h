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
// "StringFileInfo", holding one table per translation named "%04x%04x" with
// one block per string (value: the NUL-terminated text, cbValue counting the
// NUL), and "VarFileInfo", holding "Translation" (value: pairs of 16-bit
// language and code page).
//
// Query paths: "\" gives the fixed file information,
// "\VarFileInfo\Translation" the translation table,
// "\StringFileInfo\040904e4\CompanyName" a string. Keys compare without
// regard to case.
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
inline constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;

// Fixed file information, 52 bytes:
//   0 signature (0xFEEF04BD)   4 structVersion        8 fileVersionMS
//  12 fileVersionLS           16 productVersionMS    20 productVersionLS
//  24 fileFlagsMask           28 fileFlags           32 fileOS
//  36 fileType                40 fileSubtype         44 fileDateMS
//  48 fileDateLS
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
};

void EncodeFixedFileInfo(const FixedFileInfo& info, std::uint8_t* out);  // kSize bytes
std::optional<FixedFileInfo> DecodeFixedFileInfo(std::span<const std::uint8_t> bytes);

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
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
std::optional<VersionDescription> ParseDescription(std::string_view text, std::string* error);

std::vector<std::uint8_t> BuildBlock(const VersionDescription& description);

// Finds the ".zebver" section of an ELF file; empty when there is none or the
// file is not a well-formed ELF file.
std::vector<std::uint8_t> ReadEmbeddedBlock(const char* moduleFile);

// The platform's calls. Size: length of the version information of the
// module file (its root block), 0 when it has none or does not open.
std::uint32_t GetVersionInfoSize(const char* moduleFile);
// Copies up to size bytes of the version information into out.
bool GetVersionInfo(const char* moduleFile, void* out, std::uint32_t size);
// Finds a value by its query path inside a loaded block of `size` bytes;
// value and length point into the block. False when the path is not there.
bool QueryVersionValue(const void* block, std::uint32_t size, const char* path,
                       const void** value, std::uint32_t* length);

}  // namespace zeb::version
