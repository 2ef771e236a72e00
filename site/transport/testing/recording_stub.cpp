// transport_stub: a stand-in for sendmail and rmail in the transport's
// tests. A test copies it under the name it plays into a directory of its
// own; every run records, beside the copy,
//
//   calls                 one line per run, appended: its process id
//   call-<pid>.argv       its arguments (argv[0] included), each ending in NUL
//   call-<pid>.env        its environment, each entry ending in NUL
//   call-<pid>.stdin      all of its standard input, byte for byte
//   call-<pid>.fds        the descriptors it was started with, one a line
//
// and then behaves as the file "behaviour" there said when it started, one word and a
// number per line, in this order: "sleep MS" (pause after reading its
// input), "linger MS" (leave a child that holds its stdout and stderr for
// MS), "signal N" (raise signal N), "exit N" (exit status; 0 without the
// file). It finds its directory through /proc/self/exe, since the
// programs that run it give it a fixed environment and their own working
// directory.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

std::string OwnDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) std::exit(111);
  path[n] = '\0';
  std::string text = path;
  return text.substr(0, text.rfind('/'));
}

void WriteFile(const std::string& path, const std::string& content, int flags) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | flags, 0666);
  if (fd < 0) std::exit(112);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n <= 0) std::exit(113);
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// Listed first, before this program opens anything itself (the listing's
// own descriptor is left out).
std::string OpenDescriptors() {
  std::string fds;
  DIR* listing = opendir("/proc/self/fd");
  if (listing == nullptr) std::exit(115);
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != std::to_string(dirfd(listing))) fds += name + "\n";
  }
  closedir(listing);
  return fds;
}

std::string ReadInput() {
  std::string input;
  char buffer[65536];
  for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0;) {
    if (n < 0) std::exit(114);
    input.append(buffer, static_cast<std::size_t>(n));
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string fds = OpenDescriptors();
  const std::string dir = OwnDirectory();
  // Read first, so that a test which changes it once it sees this run's
  // record changes only the runs after this one.
  std::ifstream behaviour(dir + "/behaviour");
  std::vector<std::pair<std::string, int>> steps;
  std::string word;
  int number = 0;
  while (behaviour >> word >> number) steps.emplace_back(word, number);
  const std::string call = dir + "/call-" + std::to_string(getpid());
  std::string arguments;
  for (int i = 0; i < argc; ++i) arguments += std::string(argv[i]) + '\0';
  std::string environment;
  for (char** e = environ; *e != nullptr; ++e) environment += std::string(*e) + '\0';
  WriteFile(call + ".argv", arguments, O_TRUNC);
  WriteFile(call + ".env", environment, O_TRUNC);
  WriteFile(call + ".stdin", ReadInput(), O_TRUNC);
  WriteFile(call + ".fds", fds, O_TRUNC);
  WriteFile(dir + "/calls", std::to_string(getpid()) + "\n", O_APPEND);

  int status = 0;
  for (const auto& [word, number] : steps) {
    if (word == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(number));
    if (word == "linger" && fork() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(number));
      _exit(0);
    }
    if (word == "signal") {
      // Killed by the signal itself, whatever handler a sanitizer put there.
      signal(number, SIG_DFL);
      raise(number);
    }
    if (word == "exit") status = number;
  }
  return status;
}
