// What the benchmarks share to set a figure of ours beside a peer's,
// measured in the same run on the same machine: the median of a few runs,
// one table row per workload (printed for a reader and as a tab-separated
// "ROW" line that scripts/bench.sh gathers into a table), a peer that is
// missing said so on a line of its own (never a made-up figure), a plain
// loopback TCP copy of a number of bytes, and the process's resident memory
// and system calls.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zeb::bench {

// How often each figure is measured; its median is reported. Three unless
// ZEB_BENCH_RUNS says otherwise.
int Runs();
// The median of Runs() calls, each returning the seconds one run took (a
// negative figure: the run failed, and so does the median, as nullopt).
std::optional<double> MedianSeconds(const std::function<double()>& once);

struct Figure {
  std::optional<double> seconds;  // nullopt: not measured (a line says why)
  std::string note;               // what else the figure says ("55 MB/s")
};

// One row: our figure, and the peer's where there is one. The ratio is
// ours over the peer's time (below 1: we are faster).
void PrintRow(std::string_view workload, const Figure& ours, std::string_view peer = {},
              const Figure& peerFigure = {});
// A row of a figure that has no time (a size, a count).
void PrintValueRow(std::string_view workload, std::string_view value);
// A peer that is not on this machine: one line, and no figure.
void PrintSkipped(std::string_view peer, std::string_view why);

// Megabytes (10^6 bytes) per second, for notes.
std::string Rate(std::size_t bytes, double seconds);

// Seconds to copy `bytes` from one loopback TCP socket to another, the
// sender writing 64 KiB at a time; negative when a socket fails.
double LoopbackCopySeconds(std::size_t bytes);

// The calling process's resident memory (VmRSS) in KiB; -1 when unknown.
long ResidentKiB();

// The read and write system calls the calling process has made so far
// (/proc/self/io); -1 each when unknown.
struct IoCalls {
  long reads = -1;
  long writes = -1;
};
IoCalls IoCallsSoFar();

// The path of a program on PATH (or the absolute path given), or empty.
std::string FindProgram(std::string_view name);

}  // namespace zeb::bench
