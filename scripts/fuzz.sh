#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, ASan, UBSan) and
# runs them, each for SECONDS (default 20), from its checked-in seeds
# (fuzz/corpus/TARGET) and what earlier runs on this machine added to them
# (build/fuzz/corpus/TARGET).
#
#   scripts/fuzz.sh                    every target, 20 s each (what CI runs)
#   scripts/fuzz.sh server_commands 600
#   scripts/fuzz.sh all 600
#
# A crash (an abort from a target's checks included) stops the run with the
# target's report; the input that caused it is kept in build/fuzz/artifacts/
# and can be run again with build/fuzz/bin/TARGET_fuzz FILE. With
# ZEB_FUZZ_VERBOSE=1 the module targets tell what each input did.
set -euo pipefail
target="${1:-all}"
seconds="${2:-20}"
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

build=build/fuzz
mkdir -p "$build/artifacts"
if [ "$target" = all ]; then
  targets=()
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
else
  targets=("$target")
fi

# The module targets make a fresh site for every input: a memory file system
# keeps that fast where there is one.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratch_parent/zebfuzz-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

for t in "${targets[@]}"; do
  program="$build/bin/${t}_fuzz"
  [ -x "$program" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  echo "fuzz: $t for ${seconds}s"
  # intercept_tls_get_addr=0: the sanitizer runtime of these compilers can take
  # a dynamic TLS block of a library loaded with a module (GLib's) for an old
  # glibc's header and crash LeakSanitizer's tracer at exit.
  TMPDIR="$scratch" ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:intercept_tls_get_addr=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$program" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
    -artifact_prefix="$build/artifacts/${t}-" "$corpus" "fuzz/corpus/$t" \
    >"$build/artifacts/$t.log" 2>&1 || {
      tail -n 60 "$build/artifacts/$t.log" >&2
      echo "fuzz: $t crashed; the input is in $build/artifacts/" >&2
      exit 1
    }
  grep -E '^#[0-9]+[[:space:]]+DONE|^stat::(number_of_executed_units|average_exec_per_sec)' \
    "$build/artifacts/$t.log" | sed "s/^/  /"
done
