// What the fuzz targets share; see fuzz_support.h.
#include "fuzz/support/fuzz_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zeb::fuzz {

namespace fs = std::filesystem;

// Turns a broken expectation into a message and an abort, and supplies a target's input bytes and
// its view of the file system. Failed requirements, failed GoogleTest assertions and differences
// between two directory scans all end in Fail. Only Byte and Bytes move the reader's position, so
// the other reads inherit their handling of short input. A TreeGuard scans once when built and
// again on each Check, then compares the two maps.
void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

bool Verbose() {
  static const bool verbose = std::getenv("ZEB_FUZZ_VERBOSE") != nullptr;
  return verbose;
}

namespace {

class AbortingListener : public ::testing::EmptyTestEventListener {
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    Fail(std::string(result.file_name() ? result.file_name() : "?") + ":" +
         std::to_string(result.line_number()) + ": " + result.message());
  }
};

// Installed before the first input of every target.
struct AbortOnTestFailure {
  // GoogleTest's listener list takes ownership of the appended object, so nothing here deletes it.
  AbortOnTestFailure() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new AbortingListener);
  }
} const kAbortOnTestFailure;

}  // namespace

std::uint8_t ByteReader::Byte() { return empty() ? 0 : data_[at_++]; }

std::uint16_t ByteReader::U16() {
  // Read in its own statement because C++ leaves the order of the operands of | open; the bytes 34
  // 12 must give 0x1234.
  const std::uint16_t low = Byte();
  return static_cast<std::uint16_t>(low | Byte() << 8);
}

std::string ByteReader::Bytes(std::size_t n) {
  // Clamping keeps at_ within the input: a Text whose length byte says 5 with 3 bytes left returns
  // those 3.
  const std::size_t take = std::min(n, left());
  std::string bytes(reinterpret_cast<const char*>(data_ + at_), take);
  at_ += take;
  return bytes;
}

std::string ByteReader::Text() { return Bytes(Byte()); }

std::string ByteReader::Rest() { return Bytes(left()); }

// Scan reads root_ and allowed_, so before_ must stay declared after them in the class.
TreeGuard::TreeGuard(std::string root, std::vector<std::string> allowed)
    : root_(std::move(root)), allowed_(std::move(allowed)), before_(Scan()) {}

std::map<std::string, std::string> TreeGuard::Scan() const {
  std::map<std::string, std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    // The added slash keeps an allowed "/t/module" from also covering "/t/module2".
    const bool allowed = std::any_of(allowed_.begin(), allowed_.end(), [&](const std::string& a) {
      return path == a || path.starts_with(a + "/");
    });
    if (allowed) {
      if (it->is_directory()) it.disable_recursion_pending();
      if (path != root_ && std::find(allowed_.begin(), allowed_.end(), path) != allowed_.end()) {
        found[path] = "allowed";  // it must stay, whatever is inside
      }
      continue;
    }
    // Tested before is_directory, which follows links and would record a link to a directory as a
    // plain directory.
    if (it->is_symlink()) {
      found[path] = "link " + fs::read_symlink(it->path(), error).string();
    } else if (it->is_directory()) {
      found[path] = "directory";
    } else {
      std::ifstream in(path, std::ios::binary);
      found[path] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return found;
}

void TreeGuard::Check() const {
  const std::map<std::string, std::string> now = Scan();
  for (const auto& [path, content] : now) {
    const auto old = before_.find(path);
    if (old == before_.end()) Fail("created outside its tree: " + path);
    if (old->second != content) Fail("changed outside its tree: " + path);
  }
  // The first loop sees only paths that still exist, so removals need this pass over the old scan.
  for (const auto& [path, content] : before_) {
    if (!now.contains(path)) Fail("removed outside its tree: " + path);
  }
}

void KeepLoaded(const std::string& moduleFile) {
  // RTLD_NODELETE keeps the module mapped even after a later dlclose, so the handle need not be
  // kept.
  Require(dlopen(moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr,
          "the module loads: " + moduleFile);
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (auto it = fs::directory_iterator(directory, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zeb::fuzz
