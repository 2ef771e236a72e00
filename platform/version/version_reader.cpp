// Reading version blocks back: finding the ".zebver" section of a module's
// ELF file, and the platform's size / load / query calls over a loaded block.
//
// Guarantees: nothing here trusts the file or the block. The ELF header and
// section header table are decoded field by field from bytes read at checked
// offsets (every offset + size is tested for overflow and against the file's
// length before it is read), and every block on a query path is checked
// against the loaded size and its parent's cbBlock, so a hostile or truncated
// file gives an empty result or false, never a read outside what was loaded.
#include "platform/version/version.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zeb::version {
namespace {

// Limits for what a module file may ask us to load: a version block is at
// most 64 KiB (cbBlock is 16 bits), and a section header table or section
// name table this large is not a module.
constexpr std::uint64_t kMaxTableBytes = 16u << 20;
constexpr std::uint64_t kMaxSectionBytes = 16u << 20;

using Bytes = std::span<const std::uint8_t>;

// --- Little-endian fields at checked offsets --------------------------------

template <typename T>
bool Load(Bytes bytes, std::uint64_t offset, T* out) {
  if (offset > bytes.size() || bytes.size() - offset < sizeof(T)) return false;
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    v |= static_cast<std::uint64_t>(bytes[offset + i]) << (8 * i);
  }
  *out = static_cast<T>(v);
  return true;
}

// --- The module file --------------------------------------------------------

// A regular file read by ranges, each checked against the file's length.
class ModuleFile {
 public:
  explicit ModuleFile(const char* path) {
    if (path == nullptr) return;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
      Close();
      return;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
  }
  ~ModuleFile() { Close(); }
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // The bytes [offset, offset + length) when they lie inside the file.
  std::optional<std::vector<std::uint8_t>> Read(std::uint64_t offset, std::uint64_t length,
                                                std::uint64_t limit) const {
    if (!IsOpen() || length > limit || offset > size_ || size_ - offset < length) {
      return std::nullopt;
    }
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < out.size()) {
      ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;  // error, or the file shrank under us
      done += static_cast<std::size_t>(n);
    }
    return out;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// --- ELF64 little-endian ----------------------------------------------------

struct SectionHeader {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint32_t link = 0;
};

bool DecodeSectionHeader(Bytes table, std::uint64_t at, SectionHeader* out) {
  return Load(table, at + offsetof(Elf64_Shdr, sh_name), &out->name) &&
         Load(table, at + offsetof(Elf64_Shdr, sh_type), &out->type) &&
         Load(table, at + offsetof(Elf64_Shdr, sh_offset), &out->offset) &&
         Load(table, at + offsetof(Elf64_Shdr, sh_size), &out->size) &&
         Load(table, at + offsetof(Elf64_Shdr, sh_link), &out->link);
}

struct ElfLayout {
  std::uint64_t tableOffset = 0;  // e_shoff
  std::uint64_t entrySize = 0;    // e_shentsize
  std::uint64_t count = 0;        // sections, e_shnum or section 0's sh_size
  std::uint64_t nameIndex = 0;    // e_shstrndx or section 0's sh_link
};

bool HasElf64LittleEndianIdent(Bytes header) {
  return header.size() >= EI_NIDENT && std::memcmp(header.data(), ELFMAG, SELFMAG) == 0 &&
         header[EI_CLASS] == ELFCLASS64 && header[EI_DATA] == ELFDATA2LSB &&
         header[EI_VERSION] == EV_CURRENT;
}

// The section header table's place and size, resolving the escapes for more
// than 0xFF00 sections (count and name index kept in section 0).
std::optional<ElfLayout> ReadLayout(const ModuleFile& file) {
  auto header = file.Read(0, sizeof(Elf64_Ehdr), sizeof(Elf64_Ehdr));
  if (!header || !HasElf64LittleEndianIdent(*header)) return std::nullopt;
  Elf64_Off tableOffset = 0;
  Elf64_Half entrySize = 0, count = 0, nameIndex = 0;
  if (!Load<Elf64_Off>(*header, offsetof(Elf64_Ehdr, e_shoff), &tableOffset) ||
      !Load<Elf64_Half>(*header, offsetof(Elf64_Ehdr, e_shentsize), &entrySize) ||
      !Load<Elf64_Half>(*header, offsetof(Elf64_Ehdr, e_shnum), &count) ||
      !Load<Elf64_Half>(*header, offsetof(Elf64_Ehdr, e_shstrndx), &nameIndex)) {
    return std::nullopt;
  }
  if (tableOffset == 0 || entrySize < sizeof(Elf64_Shdr)) return std::nullopt;
  ElfLayout layout{tableOffset, entrySize, count, nameIndex};
  if (count == 0 || nameIndex == SHN_XINDEX) {
    auto first = file.Read(tableOffset, entrySize, kMaxTableBytes);
    SectionHeader zero;
    if (!first || !DecodeSectionHeader(*first, 0, &zero)) return std::nullopt;
    if (count == 0) layout.count = zero.size;
    if (nameIndex == SHN_XINDEX) layout.nameIndex = zero.link;
  }
  if (layout.count == 0 || layout.count > kMaxTableBytes / layout.entrySize ||
      layout.nameIndex >= layout.count) {
    return std::nullopt;
  }
  return layout;
}

std::optional<std::vector<std::uint8_t>> ReadSection(const ModuleFile& file,
                                                     const SectionHeader& section,
                                                     std::uint64_t limit) {
  if (section.type == SHT_NOBITS) return std::nullopt;  // occupies no file bytes
  return file.Read(section.offset, section.size, limit);
}

// The name at `offset` of the section name table, up to its terminator.
std::optional<std::string_view> SectionName(Bytes names, std::uint32_t offset) {
  if (offset >= names.size()) return std::nullopt;
  const auto* start = reinterpret_cast<const char*>(names.data()) + offset;
  const void* nul = std::memchr(start, 0, names.size() - offset);
  if (nul == nullptr) return std::nullopt;
  return std::string_view(start, static_cast<const char*>(nul) - start);
}

// --- Blocks -----------------------------------------------------------------

std::size_t Align4(std::size_t n) {
  return (n + 3) & ~static_cast<std::size_t>(3);
}

// One block header decoded at a checked place; offsets count from the start
// of the loaded block.
struct Block {
  std::size_t begin = 0;
  std::size_t end = 0;  // begin + cbBlock
  std::string_view key;
  std::size_t valueBegin = 0;
  std::size_t valueLength = 0;
  std::size_t childrenBegin = 0;  // may be at or past end: no children
};

// Decodes the block at `begin`, which must lie wholly inside [begin, limit).
bool ParseBlock(Bytes bytes, std::size_t begin, std::size_t limit, Block* out) {
  std::uint16_t cbBlock = 0, cbValue = 0;
  if (limit > bytes.size() || begin > limit || limit - begin < 4) return false;
  Load(bytes, begin, &cbBlock);
  Load(bytes, begin + 2, &cbValue);
  if (cbBlock < 5 || cbBlock > limit - begin) return false;  // header + at least a NUL key
  out->begin = begin;
  out->end = begin + cbBlock;
  const auto* keyStart = reinterpret_cast<const char*>(bytes.data()) + begin + 4;
  const void* nul = std::memchr(keyStart, 0, out->end - (begin + 4));
  if (nul == nullptr) return false;
  out->key = std::string_view(keyStart, static_cast<const char*>(nul) - keyStart);
  std::size_t keyEnd = begin + 4 + out->key.size() + 1;
  out->valueBegin = Align4(keyEnd);
  out->valueLength = cbValue;
  if (cbValue == 0) {
    if (out->valueBegin > out->end) out->valueBegin = out->end;
  } else if (out->valueBegin > out->end || cbValue > out->end - out->valueBegin) {
    return false;
  }
  out->childrenBegin = Align4(out->valueBegin + cbValue);
  return true;
}

std::optional<Block> ParseRoot(Bytes bytes) {
  Block root;
  if (!ParseBlock(bytes, 0, bytes.size(), &root)) return std::nullopt;
  return root;
}

// The child of `parent` whose key is `key`; empty when there is none or the
// children before it do not fit.
std::optional<Block> FindChild(Bytes bytes, const Block& parent, std::string_view key) {
  for (std::size_t at = parent.childrenBegin; at < parent.end;) {
    Block child;
    if (!ParseBlock(bytes, at, parent.end, &child)) return std::nullopt;
    if (KeysEqual(child.key, key)) return child;
    at = Align4(child.end);
  }
  return std::nullopt;
}

std::optional<Block> WellFormedRoot(Bytes bytes) {
  std::optional<Block> root = ParseRoot(bytes);
  if (!root || !KeysEqual(root->key, kRootKey)) return std::nullopt;
  return root;
}

}  // namespace

bool KeysEqual(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<std::uint8_t> ReadEmbeddedBlock(const char* moduleFile) {
  ModuleFile file(moduleFile);
  if (!file.IsOpen()) return {};
  std::optional<ElfLayout> layout = ReadLayout(file);
  if (!layout) return {};
  auto table = file.Read(layout->tableOffset, layout->count * layout->entrySize, kMaxTableBytes);
  SectionHeader namesHeader;
  if (!table || !DecodeSectionHeader(*table, layout->nameIndex * layout->entrySize, &namesHeader)) {
    return {};
  }
  auto names = ReadSection(file, namesHeader, kMaxTableBytes);
  if (!names) return {};
  for (std::uint64_t i = 0; i < layout->count; ++i) {
    SectionHeader section;
    if (!DecodeSectionHeader(*table, i * layout->entrySize, &section)) return {};
    std::optional<std::string_view> name = SectionName(*names, section.name);
    if (!name || *name != kSectionName) continue;
    auto block = ReadSection(file, section, kMaxSectionBytes);
    return block ? std::move(*block) : std::vector<std::uint8_t>();
  }
  return {};
}

std::uint32_t GetVersionInfoSize(const char* moduleFile) {
  std::vector<std::uint8_t> block = ReadEmbeddedBlock(moduleFile);
  std::optional<Block> root = WellFormedRoot(block);
  return root ? static_cast<std::uint32_t>(root->end) : 0;
}

bool GetVersionInfo(const char* moduleFile, void* out, std::uint32_t size) {
  if (out == nullptr && size > 0) return false;
  std::vector<std::uint8_t> block = ReadEmbeddedBlock(moduleFile);
  std::optional<Block> root = WellFormedRoot(block);
  if (!root) return false;
  std::size_t n = std::min<std::size_t>(size, root->end);
  if (n > 0) std::memcpy(out, block.data(), n);
  return true;
}

bool QueryVersionValue(const void* block, std::uint32_t size, const char* path, const void** value,
                       std::uint32_t* length) {
  if (block == nullptr || path == nullptr) return false;
  Bytes bytes(static_cast<const std::uint8_t*>(block), size);
  std::optional<Block> current = ParseRoot(bytes);
  std::string_view rest(path);
  while (current && !rest.empty()) {
    std::size_t slash = rest.find('\\');
    std::string_view key = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (!key.empty()) current = FindChild(bytes, *current, key);
  }
  if (!current) return false;
  if (value != nullptr) *value = bytes.data() + current->valueBegin;
  if (length != nullptr) *length = static_cast<std::uint32_t>(current->valueLength);
  return true;
}

std::optional<std::vector<BlockEntry>> ListBlocks(const void* block, std::uint32_t size) {
  if (block == nullptr) return std::nullopt;
  Bytes bytes(static_cast<const std::uint8_t*>(block), size);
  std::optional<Block> root = ParseRoot(bytes);
  if (!root) return std::nullopt;

  struct Open {
    Block block;
    std::size_t next;  // where its next child starts
    int depth;
  };
  auto entry = [&](const Block& b, int depth) {
    return BlockEntry{depth, b.key, bytes.subspan(b.valueBegin, b.valueLength)};
  };
  std::vector<BlockEntry> entries{entry(*root, 0)};
  std::vector<Open> open{{*root, root->childrenBegin, 0}};  // a stack, not recursion
  while (!open.empty()) {
    Open& parent = open.back();
    if (parent.next >= parent.block.end) {
      open.pop_back();
      continue;
    }
    Block child;
    if (!ParseBlock(bytes, parent.next, parent.block.end, &child)) return std::nullopt;
    parent.next = Align4(child.end);
    int depth = parent.depth + 1;
    entries.push_back(entry(child, depth));
    open.push_back({child, child.childrenBegin, depth});
  }
  return entries;
}

}  // namespace zeb::version
