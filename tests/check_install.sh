#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a packager and a
# sysop rely on: every program, library, module, manual page and the
# systemd unit in its place; no RPATH that names the build tree; and the
# installed bbsd making a site from the installed modules and serving it.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'kill "${serve_pid:-0}" 2>/dev/null || true; rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(cd "$prefix" && ls -d lib*/zebmail | head -n 1)
for file in bin/bbsd bin/bbsterm bin/zebdeliver "$libdir/libalchemw.so" "$libdir/libexlib.so" \
    "$libdir/libzebui.so" "$libdir/modules/zebserv.dll" "$libdir/modules/zebterm.dll" \
    bin/zebtransport share/man/man1/bbsd.1 share/man/man1/bbsterm.1 share/man/man8/zebdeliver.8 \
    share/man/man8/zebtransport.8 bin/zebshow bin/zebextract share/man/man1/zebshow.1 \
    share/man/man1/zebextract.1; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
ls "$prefix"/lib*/systemd/system/bbsd.service >/dev/null

build_abs=$(cd "$build" && pwd)
for file in "$prefix"/bin/* "$prefix/$libdir"/*.so "$prefix/$libdir"/modules/*; do
  rpath=$(readelf -d "$file" | grep -E 'RPATH|RUNPATH' || true)
  if grep -q "$build_abs" <<<"$rpath"; then
    echo "$file keeps a build-tree RPATH: $rpath" >&2
    exit 1
  fi
done

site="$prefix/site"
"$prefix/bin/bbsd" init "$site" >/dev/null
cmp "$site/modules/zebterm.dll" "$prefix/$libdir/modules/zebterm.dll"
"$prefix/bin/bbsd" serve "$site" --listen 127.0.0.1:0 --quiet &
serve_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$site/bbsd.log" 2>/dev/null && break
  sleep 0.05
done
grep -q "listening on" "$site/bbsd.log"
kill -TERM "$serve_pid"
wait "$serve_pid"
echo "installed under a fresh prefix; the installed bbsd made and served a site"
