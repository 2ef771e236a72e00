// Fuzz target: the private-profile reader and its write-back, on a zeb.ini
// of any content (a sysop's editor, a disk that went wrong).
//
// The input is the file. What must hold: every key the file seems to name
// reads within its buffer (79 characters and the terminator); writing one
// key changes that key's line alone (other lines stay, in order, and every
// key reads as before), and the key then reads back as written; the job
// counter is taken and advanced by one step, under the lock, and reads
// back as advanced; no temporary is left.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

namespace zeb::fuzz {
namespace {

using Key = std::pair<std::string, std::string>;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// The sections and keys a reader of the file could look for: "[name]"
// lines and the text before a '=' (blanks trimmed).
std::vector<Key> KeysOf(const std::string& file) {
  std::vector<Key> keys;
  std::string section;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    start = end + 1;
    line = Trimmed(line);
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = Trimmed(line.substr(1, line.find(']') - 1));
    } else if (const std::size_t eq = line.find('='); eq != std::string::npos && eq > 0) {
      keys.emplace_back(section, Trimmed(line.substr(0, eq)));
    }
  }
  return keys;
}

std::vector<std::string> LinesOf(const std::string& file) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t end = file.find('\n', start);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(start, end - start);
    line.erase(line.find_last_not_of('\r') + 1);  // a last line's CR gains an LF
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string Read(const Key& key) {
  char value[80];
  std::memset(value, 0x5A, sizeof value);
  const std::size_t n = ProfileReadText(key.first.c_str(), key.second.c_str(), "<none>", value,
                                        sizeof value, "zeb.ini");
  Require(n < sizeof value && value[n] == '\0' && std::strlen(value) == n,
          "a value read fits its buffer, terminated");
  ProfileReadInt(key.first.c_str(), key.second.c_str(), -1, "zeb.ini");
  return value;
}

// A write changes one place of the file: past the lines both keep at the
// start and at the end, at most one line of the old file (the key's line)
// and two of the new (that line, or a new section's header and key) are left.
bool OnePlaceChanged(const std::vector<std::string>& before,
                     const std::vector<std::string>& after) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t prefix = 0;
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  return before.size() - prefix - suffix <= 1 && after.size() - prefix - suffix <= 2;
}

bool SameKey(const Key& a, const Key& b) {
  return EqualsNoCase(a.first, b.first) && EqualsNoCase(a.second, b.second);
}

}  // namespace
}  // namespace zeb::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeb;
  using namespace zeb::fuzz;
  static testing::TempDir* dir = new testing::TempDir;
  static testing::ScopedEnv* profile = new testing::ScopedEnv("ZEB_PROFILE_DIR", dir->path());
  (void)profile;
  const std::string file(reinterpret_cast<const char*>(data), size);
  if (file.find('\0') != std::string::npos) return 0;  // no text file
  testing::WriteText(dir->path() + "/zeb.ini", file);
  const std::vector<Key> keys = KeysOf(file);
  std::vector<std::string> before;
  for (const Key& key : keys) before.push_back(Read(key));

  const Key written{"ZEBOV!", "FuzzKey"};
  Require(ProfileWriteText(written.first.c_str(), written.second.c_str(), "written", "zeb.ini"),
          "a key is written");
  Require(Read(written) == "written", "a key written reads back");
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (SameKey(keys[k], written)) continue;
    Require(Read(keys[k]) == before[k], "a write keeps every other key: " + keys[k].second);
  }
  Require(OnePlaceChanged(LinesOf(file), LinesOf(testing::ReadText(dir->path() + "/zeb.ini"))),
          "a write keeps every other line");

  std::int32_t taken = 0;
  if (ProfileAdvanceInt("ZEBOV!", "FileId", "FileID", 1, "zeb.ini", [&](std::int32_t n) {
        taken = n;
        return n == INT32_MAX ? 0 : n + 1;
      })) {
    Require(ProfileReadInt("ZEBOV!", "FileId", -1, "zeb.ini") == (taken == INT32_MAX ? 0 : taken + 1),
            "the counter reads back as advanced");
  }
  for (const std::string& name : NamesIn(dir->path())) {
    Require(name == "zeb.ini" || name == "zeb.ini.lock", "a temporary left behind: " + name);
  }
  return 0;
}
