// The readable listing of a loaded version block, for people (zebversion
// --dump) and tests alike.
//
// Guarantees: the listing is built from ListBlocks, so it reads nothing the
// walk did not check; a malformed block gives no listing at all rather than
// half of one. Strings are quoted with '"', '\' and unprintable bytes escaped,
// so blanks at either end and stray bytes show.
#include "platform/version/version.h"

#include <cstdio>

namespace zeb::version {
namespace {

std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

std::string VersionText(std::uint32_t ms, std::uint32_t ls) {
  return Format("%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) out += Format(out.empty() ? "%02X" : " %02X", b);
  return out;
}

// The text of a string value up to its terminator, quoted.
std::string Quoted(std::span<const std::uint8_t> value) {
  std::string out = "\"";
  for (std::uint8_t b : value) {
    if (b == 0) break;
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b >= 0x7F) {
      out += Format("\\x%02X", b);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

std::string Indent(int depth) {
  return std::string(2 * static_cast<std::size_t>(depth), ' ');
}

std::string FixedInfoLines(const FixedFileInfo& f, int depth) {
  const std::string lines[] = {
      "FileVersion     " + VersionText(f.fileVersionMS, f.fileVersionLS),
      "ProductVersion  " + VersionText(f.productVersionMS, f.productVersionLS),
      Format("FileFlagsMask   0x%08X", f.fileFlagsMask),
      Format("FileFlags       0x%08X", f.fileFlags),
      Format("FileOS          0x%08X", f.fileOS),
      Format("FileType        0x%08X", f.fileType),
      Format("FileSubtype     0x%08X", f.fileSubtype),
      Format("FileDate        0x%08X 0x%08X", f.fileDateMS, f.fileDateLS),
  };
  std::string out;
  for (const std::string& line : lines) out += Indent(depth) + line + "\n";
  return out;
}

std::string TranslationLines(std::span<const std::uint8_t> value, int depth) {
  std::string out;
  for (std::size_t i = 0; i + 4 <= value.size(); i += 4) {
    unsigned language = value[i] | value[i + 1] << 8;
    unsigned codePage = value[i + 2] | value[i + 3] << 8;
    out += Indent(depth) + Format("Translation     %04X %04X\n", language, codePage);
  }
  if (value.size() % 4 != 0) out += Indent(depth) + "Translation     (odd length)\n";
  return out;
}

std::string Padded(std::string_view key, std::size_t width) {
  std::string out(key);
  out += ' ';
  while (out.size() < width) out += ' ';
  return out;
}

// One entry's lines; `parents` holds the keys from the root down to its parent.
std::string EntryLines(const BlockEntry& e, const std::vector<std::string_view>& parents) {
  std::string in = Indent(e.depth);
  if (e.depth == 0) {
    std::optional<FixedFileInfo> fixed = DecodeFixedFileInfo(e.value);
    std::string head = std::string(e.key) + "\n";
    if (fixed) return head + FixedInfoLines(*fixed, 1);
    return head + Indent(1) + "value " + Hex(e.value) + "\n";
  }
  if (e.depth == 2 && KeysEqual(parents[1], "VarFileInfo") && KeysEqual(e.key, "Translation")) {
    return TranslationLines(e.value, e.depth);
  }
  if (e.depth == 3 && KeysEqual(parents[1], "StringFileInfo")) {
    return in + Padded(e.key, 18) + Quoted(e.value) + "\n";
  }
  std::string out = in + std::string(e.key);
  if (!e.value.empty()) out += "  value " + Hex(e.value);
  return out + "\n";
}

}  // namespace

std::optional<std::string> DumpBlock(const void* block, std::uint32_t size) {
  std::optional<std::vector<BlockEntry>> entries = ListBlocks(block, size);
  if (!entries) return std::nullopt;
  std::string out;
  std::vector<std::string_view> parents;
  for (const BlockEntry& e : *entries) {
    parents.resize(static_cast<std::size_t>(e.depth));
    out += EntryLines(e, parents);
    parents.push_back(e.key);
  }
  return out;
}

}  // namespace zeb::version
