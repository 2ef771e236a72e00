#!/usr/bin/env bash
# Checks that a module's dynamic symbol table (nm -D) defines every given
# entry point under its plain, undecorated name.
set -euo pipefail
module="$1"; shift
defined=$(nm -D --defined-only "$module" | awk '{print $NF}')
missing=0
for name in "$@"; do
  if ! grep -qx -- "$name" <<<"$defined"; then
    echo "missing export: $name" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] && echo "$(basename "$module"): all $# entry points exported"
exit "$missing"
