// Distribution of the terminal module; see distribution.h.
#include "server/session/distribution.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "hosts/server/alchemw.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/version/version.h"
#include "proto/little_endian.h"
#include "server/session/session_block.h"
#include "server/session/session_start.h"

namespace zeb::server {
namespace {

// Serves twice: as a description for the host and as the name the server copy's CompanyName must
// match.
constexpr char kCompany[] = "ZEB Software";
constexpr char kModule[] = "ZEBTERM";
// A description only. The check for a current copy compares the binary file versions, never this
// text.
constexpr char kVersion[] = "v1.01";
constexpr char kProduct[] = "ZEB Mail";

bool IsEmptyText(const char* text) { return text == nullptr || text[0] == '\0'; }

// A null buffer is skipped; any other must have room for kDescriptionBufferSize bytes.
void Describe(char* buffer, const char* text) {
  if (buffer != nullptr) CopyText(buffer, kDescriptionBufferSize, text);
}

// The server copy's version information, loaded whole.
class LoadedVersion {
 public:
  // Each failure, whether no size or a failed read, ends with an empty block, so callers need to
  // test only empty().
  explicit LoadedVersion(const std::string& path) {
    const std::uint32_t size = version::GetVersionInfoSize(path.c_str());
    if (size == 0) return;
    block_.resize(size);
    if (!version::GetVersionInfo(path.c_str(), block_.data(), size)) block_.clear();
  }

  bool empty() const { return block_.empty(); }

  // Hands out a pointer and a length rather than a copy, so the callers use the value while this
  // object is alive.
  bool Query(const char* path, const void** value, std::uint32_t* length) const {
    return !block_.empty() &&
           version::QueryVersionValue(block_.data(), static_cast<std::uint32_t>(block_.size()),
                                      path, value, length);
  }

 private:
  std::vector<std::uint8_t> block_;
};

std::optional<version::FixedFileInfo> FixedInfo(const LoadedVersion& info) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  // The path of a single backslash names the root of the version block, where the fixed file
  // information lies.
  if (!info.Query("\\", &value, &length)) return std::nullopt;
  return version::DecodeFixedFileInfo({static_cast<const std::uint8_t*>(value), length});
}

// The string-table key of the first translation, "040904e4"; empty when the
// table is empty.
std::string FirstTranslationKey(const LoadedVersion& info) {
  const void* value = nullptr;
  std::uint32_t length = 0;
  // One translation is two 16-bit words, language and code page, so fewer than 4 bytes hold none.
  if (!info.Query("\\VarFileInfo\\Translation", &value, &length) || length < 4) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(value);
  char key[16];
  // The bytes 09 04 e4 04 load as 0x0409 and 0x04e4 and give the key "040904e4". Eight digits and
  // the closing zero fit in the buffer.
  std::snprintf(key, sizeof key, "%04x%04x", proto::LoadU16(bytes), proto::LoadU16(bytes + 2));
  return key;
}

// A missing CompanyName counts as a different company, so the check ends with 3 and not with 1.
bool CompanyMatches(const LoadedVersion& info, const std::string& tableKey) {
  const std::string path = "\\StringFileInfo\\" + tableKey + "\\CompanyName";
  const void* value = nullptr;
  std::uint32_t length = 0;
  if (!info.Query(path.c_str(), &value, &length)) return false;
  return EqualsNoCase(FieldText(static_cast<const char*>(value), length), kCompany);
}

}  // namespace

std::int16_t NameNextModule(std::uint32_t session, char* first, char* second) {
  bool named = false;
  {
    // The inner braces give the block back before the host is called with the status text.
    // moduleNamed makes the first call the only one that fills the buffers; later calls, and
    // sessions without a block, return 0 and leave them as they are.
    BlockLoan block(session);
    if (block && block->moduleNamed == 0) {
      Describe(first, kTerminalModuleFile);
      Describe(second, kTerminalModuleFile);
      block->moduleNamed = 1;
      named = true;
    }
  }
  AlStatus(session, kPluginStatus);
  return named ? 1 : 0;
}

std::uint32_t TerminalModuleSize() {
  // A file that cannot be opened or measured is reported as size 0.
  FileHandle file = OpenFile(ResolveModuleFile(kTerminalModuleFile).c_str(), FileAccess::Read);
  if (file == kNoFile) return 0;
  const std::int64_t length = FileLength(file);
  CloseFile(file);
  return length < 0 ? 0 : static_cast<std::uint32_t>(length);
}

std::int16_t VerifyTerminalModule(const void* fixedVersion, char* company, char* module,
                                  char* version, char* product) {
  // Has to be worked out before the descriptions are written, since they overwrite the very
  // buffers tested here.
  const bool anyEmpty =
      IsEmptyText(company) || IsEmptyText(module) || IsEmptyText(version) || IsEmptyText(product);
  Describe(company, kCompany);
  Describe(module, kModule);
  Describe(version, kVersion);
  Describe(product, kProduct);
  if (anyEmpty) return 1;

  const LoadedVersion info(ResolveModuleFile(kTerminalModuleFile));
  if (info.empty()) return 1;
  const std::optional<version::FixedFileInfo> fixed = FixedInfo(info);
  const std::string tableKey = FirstTranslationKey(info);
  if (!fixed || tableKey.empty()) return 1;
  // From here on a comparison is possible, so a mismatch gives 3. The cases that allow none have
  // already returned 1.
  if (!CompanyMatches(info, tableKey)) return 3;
  if (fixedVersion == nullptr) return 3;
  const auto* record = static_cast<const std::uint8_t*>(fixedVersion);
  // The record starts with two 4-byte fields, signature and structure version, so the file
  // version's halves lie at offsets 8 and 12. Only equality counts: a newer copy at the terminal
  // gets 3 just as an older one does.
  const bool same = proto::LoadU32(record + 8) == fixed->fileVersionMS &&
                    proto::LoadU32(record + 12) == fixed->fileVersionLS;
  return same ? 0 : 3;
}

}  // namespace zeb::server
