#!/usr/bin/env bash
# Builds ZEB Mail and runs every benchmark of bench/, each figure beside its
# peer measured in the same run where the peer is on this machine, and
# writes them as one Markdown table (the programs' whole output beside it).
#
#   scripts/bench.sh [BUILD_DIR] [TABLE]
#
# BUILD_DIR defaults to build/default (the default preset, RelWithDebInfo),
# TABLE to BUILD_DIR/bench/table.md. The peers that are Debian packages
# (dovecot-pop3d, sqlite3) are installed first when missing and the script
# runs as root; ZEB_BENCH_NO_INSTALL=1 leaves the machine as it is, and
# ZEB_BENCH_NO_BUILD=1 takes the build as it is. ZEB_BENCH_CPUS (e.g. "2,3")
# pins every run to those cores with taskset; ZEB_BENCH_RUNS sets the runs
# per figure (the median is reported; 3 by default). A peer that is missing
# is named in the table's notes, never given a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
table="${2:-$build/bench/table.md}"
bin="$build/bin"
log="$(dirname "$table")/bench.log"
notes=()

install_peers() {
  local wanted=()
  [[ -x /usr/sbin/dovecot && -e /usr/lib/dovecot/pop3 ]] || wanted+=(dovecot-pop3d)
  command -v sqlite3 > /dev/null || wanted+=(sqlite3)
  ((${#wanted[@]})) || return 0
  if [[ -n "${ZEB_BENCH_NO_INSTALL:-}" || "$(id -u)" != 0 ]]; then
    notes+=("not installed (ZEB_BENCH_NO_INSTALL, or not root): ${wanted[*]}")
    return 0
  fi
  if ! { apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
           apt-get install -y -qq --no-install-recommends "${wanted[@]}"; } > /dev/null 2>&1; then
    notes+=("apt-get could not install ${wanted[*]}")
  fi
}

build_all() {
  [[ -z "${ZEB_BENCH_NO_BUILD:-}" ]] || return 0
  if [[ "$build" == build/default ]]; then
    cmake --preset default > /dev/null
    cmake --build --preset default
  else
    cmake --build "$build"
  fi
}

pin=()
if [[ -n "${ZEB_BENCH_CPUS:-}" ]]; then pin=(taskset -c "$ZEB_BENCH_CPUS"); fi

run() {
  local name="$1"
  shift
  if [[ ! -x "$bin/$name" ]]; then
    echo "SKIPPED	$name: not built in $build" >> "$log"
    return
  fi
  echo "== $name $*" >> "$log"
  local status=0
  "${pin[@]}" "$bin/$name" "$@" >> "$log" 2>&1 || status=$?
  if ((status != 0)); then echo "FAILED	$name $* exited $status" >> "$log"; fi
}

install_peers
build_all
mkdir -p "$(dirname "$table")"
: > "$log"

run gateway_bench
run mail_list_bench
run reader_bench
run bbsd_fetch_bench
run bbsd_load 1000
run transport_bench

{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') at $(git rev-parse --short HEAD) on" \
       "$(nproc) cores${ZEB_BENCH_CPUS:+ (pinned to cores $ZEB_BENCH_CPUS)}, load average" \
       "$(cut -d' ' -f1-3 /proc/loadavg); median of ${ZEB_BENCH_RUNS:-3} runs; build" \
       "$(grep -m1 '^CMAKE_BUILD_TYPE' "$build/CMakeCache.txt" | cut -d= -f2)."
  echo
  echo "| workload | ours | peer | ratio (ours / peer) |"
  echo "|---|---|---|---|"
  grep $'^ROW\t' "$log" | cut -f2- | sed 's/|/\\|/g; s/\t/ | /g; s/^/| /; s/$/ |/' || true
  if grep -q -E $'^(SKIPPED|FAILED)\t' "$log" || ((${#notes[@]})); then
    echo
    for note in "${notes[@]}"; do echo "- $note"; done
    grep -E $'^(SKIPPED|FAILED)\t' "$log" | sed 's/\t/ /; s/^/- /' || true
  fi
} > "$table"
cat "$table"
