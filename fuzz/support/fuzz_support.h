// What the fuzz targets share: the way a target says that something which
// must hold did not (an abort, which libFuzzer reports as a crash with the
// input that caused it), GoogleTest failures turned into such aborts in
// every target from its start (the test hosts report contract violations
// and the headless window layer driving errors through GoogleTest), a
// sequential reader over the input bytes that the targets' scripts are
// written in, and a guard that tells when a file outside the tree a target
// hands the code has been touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zeb::fuzz {

// Prints "fuzz: <what>" on stderr and aborts.
[[noreturn]] void Fail(std::string_view what);
inline void Require(bool holds, std::string_view what) {
  if (!holds) Fail(what);
}

// True when ZEB_FUZZ_VERBOSE is set: a target then tells on stderr what
// its run did (for checking that a seed reaches where it should).
bool Verbose();

// Reads an input from its start. Past the end every read gives zeros or
// nothing, so a script cut anywhere still runs.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::size_t left() const { return empty() ? 0 : size_ - at_; }
  std::uint8_t Byte();
  std::uint16_t U16();                // little-endian
  std::string Bytes(std::size_t n);   // up to n bytes
  std::string Text();                 // one length byte, then that many bytes
  std::string Rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The files and directories below `root`, except those below the allowed
// directories, with their content, taken when the guard is made; Check()
// fails naming the first path that was created, removed or changed since.
class TreeGuard {
 public:
  TreeGuard(std::string root, std::vector<std::string> allowed);
  void Check() const;

 private:
  std::map<std::string, std::string> Scan() const;  // path -> kind and content
  std::string root_;
  std::vector<std::string> allowed_;
  std::map<std::string, std::string> before_;
};

// Keeps the module file loaded for the rest of the process, so that the
// coverage counters it gave libFuzzer stay valid when a host unloads it.
void KeepLoaded(const std::string& moduleFile);

// The names in a directory (sorted); empty when it cannot be read.
std::vector<std::string> NamesIn(const std::string& directory);

}  // namespace zeb::fuzz
