#!/usr/bin/env bash
# Checks that a program answers --help with its usage on stdout and
# --version with "<name> (ZEB Mail) <version>", each with exit status 0 and
# nothing on stderr.
#
#   check_help_version.sh PROGRAM NAME VERSION
set -uo pipefail
program="$1" name="$2" version="$3"
failed=0
check() {
  local option="$1" pattern="$2" out err status
  err=$(mktemp)
  out=$("$program" "$option" 2>"$err")
  status=$?
  if [ "$status" -ne 0 ]; then echo "$name $option: exit status $status" >&2; failed=1; fi
  if [ -s "$err" ]; then echo "$name $option: wrote on stderr: $(cat "$err")" >&2; failed=1; fi
  if ! grep -qE "$pattern" <<<"$out"; then
    echo "$name $option: stdout does not match $pattern: $out" >&2
    failed=1
  fi
  rm -f "$err"
}
check --help "^usage: $name "
check --version "^$name \\(ZEB Mail\\) ${version//./\\.}\$"
[ "$failed" -eq 0 ] && echo "$name: --help and --version answered"
exit "$failed"
