// Shared test helpers; see test_support.h.
#include "tests/support/test_support.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zeb::testing {

namespace fs = std::filesystem;

// mkdtemp writes the chosen name over the six X's, so it needs a writable string of our own. path_
// is set once the directory exists; when the constructor throws, the destructor does not run and
// nothing is removed.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "zebtest-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code takes a failed removal, since an exception leaving a destructor would end the
  // whole test process.
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view name) const {
  // An absolute name would replace path_ instead of being joined to it, so the name must be
  // relative.
  return (fs::path(path_) / name).string();
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before the change below, because setenv may invalidate the pointer from getenv. A
  // variable set to "" stays distinct from an unset one.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  const std::string text = ReadText(path);
  return {text.begin(), text.end()};
}

std::vector<std::string> FilesIn(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ignored;
  // A directory that cannot be opened gives the end iterator, so the loop does not run; `ignored`
  // covers the opening, not the later steps.
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const std::string& path) { return fs::exists(path); }

void WriteText(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Pointer and length together make the view, so zero bytes are written too.
  WriteText(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

void MakeDirs(const std::string& path) { fs::create_directories(path); }

void CopyFile(const std::string& from, const std::string& to) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

namespace {

// A seccomp filter: renameat2 fails with EINVAL, every other call runs.
bool MakeRenameat2Fail() {
  // A match jumps 0 ahead, to the EINVAL return; a mismatch skips 1, to the allowing return.
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{.len = sizeof filter / sizeof filter[0], .filter = filter};
  // This order matters: without no_new_privs an unprivileged process may not install a filter.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int WithRenameat2Failing(const std::function<int()>& body) {
  const pid_t child = ::fork();
  // The filter cannot be taken off again, so it goes on a child. _exit skips the exit handlers and
  // static destructors inherited from the test process.
  if (child == 0) ::_exit(MakeRenameat2Fail() ? body() : 255);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  // An exit status keeps 8 bits: a body returning 256 reads as 0, and one returning 255 or -1
  // reads as -1, like a filter that failed.
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

}  // namespace zeb::testing
