// Fuzz target: the version block reader, which bbsd and bbsterm run on a
// module file before they trust it (PLUGDLLVERIFY, the module report), and
// the description parser and block builder of the build.
//
// The input is taken three ways: as a loaded version block, as a module
// file (an ELF file that may carry one), and as a description text. What
// must hold: whatever a query or the walk finds lies inside the block;
// the platform's calls on the file agree with each other (a size, then at
// most that many bytes, which read as the block); a description that
// parses builds a block in which every string it names is found again.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/version/version.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

bool Inside(const void* p, std::size_t n, const std::uint8_t* block, std::size_t size) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return b >= block && b + n <= block + size;
}

void CheckBlock(const std::uint8_t* block, std::size_t size) {
  const auto n = static_cast<std::uint32_t>(size);
  for (const char* path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904E4\\CompanyName",
                           "\\StringFileInfo\\040904e4\\FileVersion", "\\\\x\\"}) {
    const void* value = nullptr;
    std::uint32_t length = 0;
    if (version::QueryVersionValue(block, n, path, &value, &length)) {
      Require(Inside(value, length, block, size), "a queried value lies inside the block");
    }
  }
  if (const auto blocks = version::ListBlocks(block, n)) {
    for (const version::BlockEntry& entry : *blocks) {
      Require(Inside(entry.key.data(), entry.key.size(), block, size) &&
                  Inside(entry.value.data(), entry.value.size(), block, size),
              "a listed block lies inside the block");
    }
    Require(version::DumpBlock(block, n).has_value(), "a block that lists can be dumped");
  }
  version::DecodeFixedFileInfo({block, size});
}

void CheckModuleFile(const std::uint8_t* data, std::size_t size) {
  static testing::TempDir* dir = new testing::TempDir;
  const std::string path = dir->path() + "/zebterm.dll";
  testing::WriteBytes(path, std::vector<std::uint8_t>(data, data + size));
  const std::vector<std::uint8_t> embedded = version::ReadEmbeddedBlock(path.c_str());
  const std::uint32_t infoSize = version::GetVersionInfoSize(path.c_str());
  if (infoSize == 0) return;
  Require(infoSize <= embedded.size(), "the version information is no larger than its section");
  std::vector<std::uint8_t> info(infoSize);
  Require(version::GetVersionInfo(path.c_str(), info.data(), infoSize),
          "a file with a size has version information");
  CheckBlock(info.data(), info.size());
}

void CheckDescription(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto description = version::ParseDescription(text, nullptr);
  if (!description) return;
  const std::vector<std::uint8_t> block = version::BuildBlock(*description);
  if (block.empty()) return;  // too large for cbBlock
  CheckBlock(block.data(), block.size());
  for (const version::Translation& t : description->translations) {
    for (const auto& [name, value] : description->strings) {
      if (name.find('\\') != std::string::npos) continue;  // a query path could not name it
      char table[16];
      std::snprintf(table, sizeof table, "%04X%04X", t.language, t.codePage);
      const std::string path = std::string("\\StringFileInfo\\") + table + "\\" + name;
      const void* found = nullptr;
      std::uint32_t length = 0;
      Require(version::QueryVersionValue(block.data(), static_cast<std::uint32_t>(block.size()),
                                         path.c_str(), &found, &length),
              "a string the description names is in its block");
      Require(std::strncmp(static_cast<const char*>(found), value.c_str(), length) == 0 ||
                  value.find('\0') != std::string::npos,
              "a string reads back as described");
    }
  }
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zeb::fuzz::CheckBlock(data, size);
  zeb::fuzz::CheckModuleFile(data, size);
  zeb::fuzz::CheckDescription(data, size);
  return 0;
}
