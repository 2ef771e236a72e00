// Reading a module's version for its report; see module_version.h.
#include "hosts/link/module_version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/version/version.h"

namespace zeb::link {
namespace {

// Loads a file's version block once and answers lookups from it. An empty bytes_ stands for both a
// missing block and a failed read, so lookups then give an empty span and callers need no separate
// error path.
class VersionBlock {
 public:
  explicit VersionBlock(const std::string& file) {
    const std::uint32_t size = version::GetVersionInfoSize(file.c_str());
    if (size == 0) return;
    bytes_.resize(size);
    if (!version::GetVersionInfo(file.c_str(), bytes_.data(), size)) bytes_.clear();
  }

  std::span<const std::uint8_t> Value(const std::string& path) const {
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (bytes_.empty() ||
        !version::QueryVersionValue(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()),
                                    path.c_str(), &value, &length)) {
      return {};
    }
    return {static_cast<const std::uint8_t*>(value), length};
  }

  // A string of the table, up to its terminator.
  std::string Text(const std::string& table, const char* name) const {
    const std::span<const std::uint8_t> value = Value("\\StringFileInfo\\" + table + "\\" + name);
    // When no NUL is found the search ends at value.end(), so an unterminated text is taken whole
    // and never read past its length.
    const auto end = std::find(value.begin(), value.end(), 0);
    return std::string(value.begin(), end);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The first translation's table key, "040904e4"; empty when there is none.
std::string FirstTable(const VersionBlock& block) {
  const std::span<const std::uint8_t> value = block.Value("\\VarFileInfo\\Translation");
  // A translation is two 16-bit words, so anything shorter than 4 bytes cannot name a table.
  if (value.size() < 4) return {};
  char key[16];
  // Each word is stored low byte first, hence the swapped indexes: bytes 09 04 e4 04 become
  // "040904e4".
  std::snprintf(key, sizeof key, "%02x%02x%02x%02x", value[1], value[0], value[3], value[2]);
  return key;
}

}  // namespace

std::optional<ModuleVersion> ReadModuleVersion(const std::string& moduleFile) {
  const VersionBlock block(moduleFile);
  const std::span<const std::uint8_t> fixed = block.Value("\\");
  // The size is tested first because first() on a shorter span is undefined.
  if (fixed.size() < kFixedVersionLength ||
      !version::DecodeFixedFileInfo(fixed.first(kFixedVersionLength))) {
    return std::nullopt;
  }
  ModuleVersion result;
  std::copy_n(fixed.begin(), kFixedVersionLength, result.fixedVersion.begin());
  const std::string table = FirstTable(block);
  // Without a string table the fixed version alone is still a valid result.
  if (table.empty()) return result;
  result.company = block.Text(table, "CompanyName");
  result.module = block.Text(table, "InternalName");
  result.version = block.Text(table, "FileVersion");
  result.product = block.Text(table, "ProductName");
  // This also applies when ProductName is present but empty.
  if (result.product.empty()) result.product = block.Text(table, "FileDescription");
  return result;
}

}  // namespace zeb::link
