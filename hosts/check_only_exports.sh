#!/usr/bin/env bash
# Checks that a shared library's dynamic symbol table (nm -D) defines
# exactly the given names: each of them, and no other symbol.
set -euo pipefail
library="$1"; shift
defined=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort -u)
expected=$(printf '%s\n' "$@" | sort -u)
if [ "$defined" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$defined") | sed -n 's/^< /missing export: /p; s/^> /extra export: /p' >&2
  exit 1
fi
echo "$(basename "$library"): exactly the $# expected exports"
