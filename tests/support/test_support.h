// Small helpers that tests across the project share: a temporary directory
// removed at the end of the test, an environment variable set for a scope,
// and whole-file reads and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(std::string_view name) const;

 private:
  std::string path_;
};

// Sets (or with nullopt unsets) an environment variable; restores it after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

std::string ReadText(const std::string& path);  // empty when missing
std::vector<std::uint8_t> ReadBytes(const std::string& path);
bool Exists(const std::string& path);
// The names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> FilesIn(const std::string& directory);
void WriteText(const std::string& path, std::string_view text);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
void MakeDirs(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);

// Runs `body` in a forked child in which every renameat2 call fails with
// EINVAL, as on NFS, some FUSE file systems and older kernels (a seccomp
// filter); the child's exit code is what body returned, -1 when it did not
// end normally or the filter could not be installed.
int WithRenameat2Failing(const std::function<int()>& body);

}  // namespace zeb::testing
