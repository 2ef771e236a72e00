// Material the attachment tests share: files whose every byte matters
// (all 256 byte values, an empty file, about 100 KB of noise), the real
// programs that write and read attached files (mpack and munpack, GNU
// uuencode and uudecode, Python's email package), and messages built
// around what they write. The programs come from Debian packages that
// scripts/setup.sh installs; a missing one fails the test by name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/test_support.h"

namespace zeb::testing {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::string name;
  Bytes bytes;
};

inline Bytes AllByteValues() {
  Bytes bytes(256);
  for (int b = 0; b < 256; ++b) bytes[b] = static_cast<std::uint8_t>(b);
  return bytes;
}

// Bytes without a pattern a decoder could get right by chance.
inline Bytes Noise(std::size_t size) {
  Bytes bytes(size);
  std::uint32_t state = 12345;
  for (std::uint8_t& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 23);
  }
  return bytes;
}

inline std::vector<Sample> Samples() {
  return {{"all-bytes.bin", AllByteValues()}, {"empty.bin", {}}, {"noise.bin", Noise(100 * 1024)}};
}

inline std::string AsText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline std::string Fixture(const std::string& name) {
  return std::string(ZEB_ATTACHMENT_TESTDATA) + "/" + name;
}

// Runs /usr/bin/<program>; a program that is not installed fails the test.
inline CommandResult RunPeer(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& input = {}) {
  const std::string path = "/usr/bin/" + program;
  EXPECT_TRUE(Exists(path)) << path << " is missing: run scripts/setup.sh";
  const CommandResult result = RunCommand(path, arguments, input, {{"SPLITSIZE", ""}});
  EXPECT_EQ(result.exitCode, 0) << program << ": " << result.err;
  return result;
}

// mpack's message for the file, written to `message` (a new path).
inline void MpackMessage(const std::string& file, const std::string& message) {
  RunPeer("mpack", {"-s", "Attached", "-o", message, file});
}

// GNU uuencode's block for the bytes, "begin 644 <name>" to "end".
inline std::string Uuencoded(const Bytes& bytes, const std::string& name) {
  return RunPeer("uuencode", {name}, AsText(bytes)).out;
}

// A plain message whose body holds the block between two lines of text.
inline std::string PlainMessageWith(const std::string& block) {
  return "From: ann@example.org\nSubject: The file\n\nHere it is:\n\n" + block + "\nAnn\n";
}

// A MIME message with a text part and one application/octet-stream part
// named `name` in x-uuencode, a line of text before the block.
inline std::string XUuencodeMessage(const std::string& name, const std::string& block) {
  return "From: ann@example.org\nMIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"next.part\"\n\n"
         "--next.part\nContent-Type: text/plain\n\nThe file.\n\n"
         "--next.part\nContent-Type: application/octet-stream; name=\"" +
         name + "\"\nContent-Transfer-Encoding: x-uuencode\n\nThe block follows.\n" + block +
         "\n--next.part--\n";
}

}  // namespace zeb::testing
