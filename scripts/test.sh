#!/usr/bin/env bash
# Sets the machine up, builds ZEB Mail with the given preset (default:
# "default"; "asan" for the sanitizer build) and runs the whole test suite.
set -euo pipefail
preset="${1:-default}"
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
