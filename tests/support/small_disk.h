// File systems that fail their writers, for tests of what a writer does
// when the disk is full or will not be written:
//
//   FullDisk      a tmpfs of a few kilobytes mounted on an empty directory,
//                 when the test may mount; else every file this process and
//                 its children write limited to that size (RLIMIT_FSIZE,
//                 with SIGXFSZ ignored, so a write past it fails with EFBIG
//                 instead of killing the writer)
//   ReadOnlyTree  a directory bound read-only on itself, when the test may
//                 mount; else, for a test that does not run as root (whom
//                 permissions do not stop), the tree's modes taken down to
//                 read-only and put back after
//
// To mount, the test process first takes a private mount namespace of its
// own (unshare), so that nothing it mounts is seen outside it and its
// children, and all of it goes when the process ends. Each lasts as long
// as the object; ok() false (with why()) when no way works on this machine.
#pragma once

#include <cstddef>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace zeb::testing {

class FullDisk {
 public:
  FullDisk(const std::string& dir, std::size_t bytes);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool ok() const { return !how_.empty(); }
  // "tmpfs" or "RLIMIT_FSIZE"; empty when neither could be set up.
  const std::string& how() const { return how_; }

 private:
  std::string dir_;
  std::string how_;
  rlimit oldLimit_{};
  void (*oldHandler_)(int) = nullptr;
};

class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(const std::string& dir);
  ~ReadOnlyTree();
  ReadOnlyTree(const ReadOnlyTree&) = delete;
  ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

  bool ok() const { return !how_.empty(); }
  // "read-only bind mount" or "permissions"; empty when neither works.
  const std::string& how() const { return how_; }
  const std::string& why() const { return why_; }

 private:
  struct Mode {
    std::string path;
    unsigned mode;
  };
  std::string dir_;
  std::string how_;
  std::string why_;
  std::vector<Mode> modes_;  // to put back, deepest first
};

}  // namespace zeb::testing
