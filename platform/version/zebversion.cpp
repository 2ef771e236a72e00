// zebversion: the build tool that turns a module's version description into
// the C++ source that embeds its version block, and the readable dump of the
// block a module file carries.
//
//   zebversion <description> <output.cpp>      write the block's source
//   zebversion --dump <module file>            list the embedded block
//   zebversion --check <description> <module>  the module carries exactly the
//                                              block of the description
//
// Guarantees: the source is rewritten only when its text changes (so a
// rebuild with nothing new stays quiet) and always whole (temporary file,
// then rename); a description error names the file and line and exits 1,
// leaving the old output untouched. The block is defined in the section
// ".zebver" as used, retained and 4-aligned, so it survives linking into a
// shared object built with hidden visibility, --gc-sections or sanitizers
// (which may only add padding after it; readers go by the root's cbBlock).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/version/version.h"

namespace {

using zeb::version::VersionDescription;

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fprintf(stderr,
               "usage: zebversion <description> <output.cpp>\n"
               "       zebversion --dump <module file>\n"
               "       zebversion --check <description> <module file>\n");
  return kUsage;
}

std::optional<std::string> ReadWholeFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

std::optional<VersionDescription> LoadDescription(const char* path) {
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    std::fprintf(stderr, "zebversion: cannot read %s: %s\n", path, std::strerror(errno));
    return std::nullopt;
  }
  std::string error;
  std::optional<VersionDescription> description = zeb::version::ParseDescription(*text, &error);
  if (!description) std::fprintf(stderr, "zebversion: %s: %s\n", path, error.c_str());
  return description;
}

std::vector<std::uint8_t> BlockOf(const VersionDescription& description, const char* path) {
  std::vector<std::uint8_t> block = zeb::version::BuildBlock(description);
  if (block.empty()) {
    std::fprintf(stderr, "zebversion: %s: the version block would exceed 65535 bytes\n", path);
  }
  return block;
}

std::string BlockSource(const std::vector<std::uint8_t>& block, const char* descriptionPath) {
  std::string out;
  out += "// The version block of the module, from " + std::string(BaseName(descriptionPath)) +
         ".\n// Written by zebversion; do not edit. The platform's version calls find it\n"
         "// in the module file's \".zebver\" section.\n"
         "#if defined(__has_attribute)\n"
         "#if __has_attribute(retain)\n"
         "#define ZEB_VERSION_RETAIN retain,\n"
         "#endif\n"
         "#endif\n"
         "#ifndef ZEB_VERSION_RETAIN\n"
         "#define ZEB_VERSION_RETAIN\n"
         "#endif\n\n"
         "__attribute__((section(\".zebver\"), used, ZEB_VERSION_RETAIN aligned(4)))\n"
         "extern const unsigned char zeb_version_block[] = {";
  char byte[8];
  for (std::size_t i = 0; i < block.size(); ++i) {
    out += i % 12 == 0 ? "\n   " : "";
    std::snprintf(byte, sizeof byte, " 0x%02X,", block[i]);
    out += byte;
  }
  out += "\n};\n";
  return out;
}

int WriteSource(const char* descriptionPath, const char* outputPath) {
  std::optional<VersionDescription> description = LoadDescription(descriptionPath);
  if (!description) return kFailed;
  std::vector<std::uint8_t> block = BlockOf(*description, descriptionPath);
  if (block.empty()) return kFailed;
  std::string source = BlockSource(block, descriptionPath);
  if (ReadWholeFile(outputPath) == source) return kOk;  // unchanged: leave it be
  if (!WriteWholeFile(outputPath, source)) {
    std::fprintf(stderr, "zebversion: cannot write %s: %s\n", outputPath, std::strerror(errno));
    return kFailed;
  }
  return kOk;
}

// The module's root block, as the platform's calls load it.
std::optional<std::vector<std::uint8_t>> LoadModuleBlock(const char* modulePath) {
  std::uint32_t size = zeb::version::GetVersionInfoSize(modulePath);
  std::vector<std::uint8_t> block(size);
  if (size == 0 || !zeb::version::GetVersionInfo(modulePath, block.data(), size)) {
    std::fprintf(stderr,
                 "zebversion: %s: no version block (no readable \".zebver\" section in an "
                 "ELF64 file)\n",
                 modulePath);
    return std::nullopt;
  }
  return block;
}

int Dump(const char* modulePath) {
  std::optional<std::vector<std::uint8_t>> block = LoadModuleBlock(modulePath);
  if (!block) return kFailed;
  std::optional<std::string> listing =
      zeb::version::DumpBlock(block->data(), static_cast<std::uint32_t>(block->size()));
  if (!listing) {
    std::fprintf(stderr, "zebversion: %s: the version block is malformed\n", modulePath);
    return kFailed;
  }
  std::printf("%s: version block, %zu bytes\n%s", modulePath, block->size(), listing->c_str());
  return kOk;
}

void PrintListing(const char* title, const std::vector<std::uint8_t>& block) {
  std::optional<std::string> listing =
      zeb::version::DumpBlock(block.data(), static_cast<std::uint32_t>(block.size()));
  std::fprintf(stderr, "%s:\n%s", title, listing ? listing->c_str() : "(malformed)\n");
}

int Check(const char* descriptionPath, const char* modulePath) {
  std::optional<VersionDescription> description = LoadDescription(descriptionPath);
  if (!description) return kFailed;
  std::vector<std::uint8_t> expected = BlockOf(*description, descriptionPath);
  if (expected.empty()) return kFailed;
  std::optional<std::vector<std::uint8_t>> actual = LoadModuleBlock(modulePath);
  if (!actual) return kFailed;
  if (*actual != expected) {
    std::fprintf(stderr, "zebversion: %s does not carry the version block of %s\n", modulePath,
                 descriptionPath);
    PrintListing("expected", expected);
    PrintListing("found", *actual);
    return kFailed;
  }
  std::printf("%s carries the version block of %s (%zu bytes)\n", modulePath,
              BaseName(descriptionPath), actual->size());
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return Dump(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--check") == 0) return Check(argv[2], argv[3]);
  if (argc == 3 && argv[1][0] != '-') return WriteSource(argv[1], argv[2]);
  return Usage();
}
