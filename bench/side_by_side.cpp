// Figures beside their peers; see side_by_side.h.
#include "bench/side_by_side.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

namespace zeb::bench {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  if (seconds < 0.01)
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  else if (seconds < 1)
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  else
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// A figure without seconds loses its note as well, so callers may fill the note in even when the
// measurement failed.
std::string Described(const Figure& figure) {
  if (!figure.seconds) return "not measured";
  std::string text = Seconds(*figure.seconds);
  if (!figure.note.empty()) text += " (" + figure.note + ")";
  return text;
}

// Binds to port 0, so the kernel picks a free one, and reports it through port, which is left
// alone on failure. The caller owns the descriptor returned; on -1 there is nothing to close.
int Listener(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

// atoi gives 0 for text that is not a number, so "abc", "0" and "-2" all fall back to 3. The
// result is at least 1, which MedianSeconds relies on.
int Runs() {
  const char* text = std::getenv("ZEB_BENCH_RUNS");
  const int runs = text != nullptr ? std::atoi(text) : 3;
  return runs > 0 ? runs : 3;
}

std::optional<double> MedianSeconds(const std::function<double()>& once) {
  std::vector<double> figures;
  for (int run = 0; run < Runs(); ++run) {
    const double seconds = once();
    // The remaining runs are not made, and the figures already taken are dropped.
    if (seconds < 0) return std::nullopt;
    figures.push_back(seconds);
  }
  std::sort(figures.begin(), figures.end());
  // With an even number of runs this is the upper of the two middle figures, not their mean: index
  // 2 of 4.
  return figures[figures.size() / 2];
}

void PrintRow(std::string_view workload, const Figure& ours, std::string_view peer,
              const Figure& peerFigure) {
  std::string ratio = "-";
  // The ratio stays "-" unless both sides were measured and the peer's time can be divided by.
  // Ours at 0.5 s against 2.0 s gives "0.25".
  if (ours.seconds && peerFigure.seconds && *peerFigure.seconds > 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *ours.seconds / *peerFigure.seconds);
    ratio = text;
  }
  const std::string peerText =
      peer.empty() ? "-" : std::string(peer) + ": " + Described(peerFigure);
  // A string_view need not end in a NUL, so its length goes along as the precision, which printf
  // takes as an int.
  std::printf("%-40.*s ours %s | %s | ratio %s\n", static_cast<int>(workload.size()),
              workload.data(), Described(ours).c_str(), peerText.c_str(), ratio.c_str());
  std::printf("ROW\t%.*s\t%s\t%s\t%s\n", static_cast<int>(workload.size()), workload.data(),
              Described(ours).c_str(), peerText.c_str(), ratio.c_str());
  // Flushed row by row, so that finished rows are out even if a later benchmark crashes while
  // stdout is a pipe or a file.
  std::fflush(stdout);
}

void PrintValueRow(std::string_view workload, std::string_view value) {
  std::printf("%-40.*s %.*s\n", static_cast<int>(workload.size()), workload.data(),
              static_cast<int>(value.size()), value.data());
  // The two dashes stand in the peer and ratio columns, giving this line as many fields as
  // PrintRow's.
  std::printf("ROW\t%.*s\t%.*s\t-\t-\n", static_cast<int>(workload.size()), workload.data(),
              static_cast<int>(value.size()), value.data());
  std::fflush(stdout);
}

void PrintSkipped(std::string_view peer, std::string_view why) {
  std::printf("SKIPPED\t%.*s: %.*s\n", static_cast<int>(peer.size()), peer.data(),
              static_cast<int>(why.size()), why.data());
  std::fflush(stdout);
}

// 5,000,000 bytes in 0.5 seconds give "10.0 MB/s"; a time of zero gives "0.0 MB/s" instead of a
// division by zero.
std::string Rate(std::size_t bytes, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB/s", seconds > 0 ? bytes / 1e6 / seconds : 0.0);
  return text;
}

// A second thread accepts and writes while this one connects and reads; both ends must run at
// once, because a large copy would fill the socket buffers and block a single thread. The listener
// is already open when the thread starts, so connecting works even before accept is reached.
double LoopbackCopySeconds(std::size_t bytes) {
  std::uint16_t port = 0;
  const int listener = Listener(port);
  if (listener < 0) return -1;
  std::thread sender([listener, bytes] {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    std::vector<char> block(65536, 'x');
    for (std::size_t sent = 0; fd >= 0 && sent < bytes;) {
      // write may take less than it was offered, so sent advances by what it really took. The min
      // trims the last block: of 100,000 bytes, at most 34,464 remain after a first full block.
      const ssize_t n = ::write(fd, block.data(), std::min(block.size(), bytes - sent));
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    if (fd >= 0) ::close(fd);
  });
  const int fd = Connect(port);
  std::vector<char> buffer(65536);
  std::size_t got = 0;
  // Started once the connection stands, so setting it up is not counted.
  const auto start = std::chrono::steady_clock::now();
  while (fd >= 0 && got < bytes) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (fd >= 0) ::close(fd);
  // The thread must end before the listener it accepts on is closed, and destroying a thread not
  // yet joined would terminate the program.
  sender.join();
  ::close(listener);
  // A copy that ended early has no meaningful time and counts as failed.
  return got == bytes ? seconds : -1;
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of "VmRSS:"; atol passes over the blanks and stops at the unit, so
    // "VmRSS:    5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// These are running totals since the process began, so the cost of a piece of work is the
// difference between two calls. Reading the file takes read calls too, which a later call's figure
// includes.
IoCalls IoCallsSoFar() {
  IoCalls calls;
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("syscr:", 0) == 0) calls.reads = std::atol(line.c_str() + 6);
    if (line.rfind("syscw:", 0) == 0) calls.writes = std::atol(line.c_str() + 6);
  }
  return calls;
}

// A name with a slash is tested as it stands and never looked up on PATH. Otherwise the first
// directory holding an executable of that name wins.
std::string FindProgram(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    const std::string path(name);
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // Ordinary users often lack the sbin directories on PATH; appended last, they do not override an
  // earlier match.
  dirs += ":/usr/sbin:/sbin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + std::string(name);
    // An empty entry, as in "/bin::/usr/bin", is skipped; it would otherwise turn into a search of
    // the root directory.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace zeb::bench
