#!/usr/bin/env bash
# Runs every benchmark of bench/ against an existing build and writes their
# figures, each beside its peer where the peer is on this machine, as one
# Markdown table (and the programs' whole output beside it).
#
#   scripts/bench.sh [BUILD_DIR] [TABLE]
#
# BUILD_DIR defaults to build/default (RelWithDebInfo), TABLE to
# BUILD_DIR/bench/table.md. ZEB_BENCH_CPUS (e.g. "2,3") pins every run to
# those cores with taskset; ZEB_BENCH_RUNS sets the runs per figure (the
# median is reported; 3 by default). Peers that are missing are named in
# the table's notes, never given a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
table="${2:-$build/bench/table.md}"
bin="$build/bin"
log="$(dirname "$table")/bench.log"
mkdir -p "$(dirname "$table")"
: > "$log"

pin=()
if [[ -n "${ZEB_BENCH_CPUS:-}" ]]; then pin=(taskset -c "$ZEB_BENCH_CPUS"); fi

run() {
  local program="$bin/$1"
  shift
  if [[ ! -x "$program" ]]; then
    echo "SKIPPED	$(basename "$program"): not built in $build" >> "$log"
    return
  fi
  echo "== $(basename "$program") $*" >> "$log"
  "${pin[@]}" "$program" "$@" >> "$log" 2>&1 || echo "FAILED	$(basename "$program") exited $?" >> "$log"
}

run gateway_bench
run mail_list_bench
run bbsd_fetch_bench
run bbsd_load 1000
run transport_bench

{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores${ZEB_BENCH_CPUS:+, pinned to cores $ZEB_BENCH_CPUS}," \
       "load average $(cut -d' ' -f1-3 /proc/loadavg); median of ${ZEB_BENCH_RUNS:-3} runs;" \
       "build $(grep -m1 CMAKE_BUILD_TYPE "$build/CMakeCache.txt" | cut -d= -f2)."
  echo
  echo "| workload | ours | peer | ratio (ours / peer) |"
  echo "|---|---|---|---|"
  grep $'^ROW\t' "$log" | cut -f2- | sed 's/\t/ | /g; s/^/| /; s/$/ |/'
  if grep -q -E $'^(SKIPPED|FAILED)\t' "$log"; then
    echo
    grep -E $'^(SKIPPED|FAILED)\t' "$log" | sed 's/\t/ /; s/^/- /'
  fi
} > "$table"
cat "$table"
