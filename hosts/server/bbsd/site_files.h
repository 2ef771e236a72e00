// Files of a site as bbsd's sysop commands write them: whole files made
// with their final mode from the start (a secret key is 0600 from the
// moment it exists, never widened and narrowed), flushed to the disk before
// the call returns, and replaced atomically (a temporary name in the same
// directory, flush, rename; the temporary removed on failure) where a
// running bbsd serve may read them.
//
// Calls return false / nullopt on failure with "<path>: <reason>" in
// *error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::bbsd {

inline constexpr mode_t kPublicFileMode = 0644;  // the umask may take away more
inline constexpr mode_t kSecretFileMode = 0600;
inline constexpr mode_t kDirectoryMode = 0755;

// "<path>: <the text of errno>".
std::string PathError(const std::string& path);

// Creates the file, which must not exist yet, with the bytes and mode.
bool WriteNewFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode,
                  std::string* error);
// The bytes of a text, for the calls here.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
// Puts a file with the bytes and mode in place of the one at path (or
// where there was none).
bool ReplaceFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode,
                 std::string* error);
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* error);
// A new directory with kDirectoryMode; one that exists is a failure.
bool MakeNewDirectory(const std::string& path, std::string* error);
// Flushes a directory's entries (after a rename into it) to the disk.
bool SyncDirectory(const std::string& path, std::string* error);

// `length` characters drawn uniformly from `alphabet` (libsodium's
// generator; StartSodium must have succeeded).
std::string RandomText(std::string_view alphabet, std::size_t length);

}  // namespace zeb::bbsd
