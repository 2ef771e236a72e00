#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what a packager and a
# sysop rely on: every program, library, module, manual page, the systemd
# unit, its sysusers.d and tmpfiles.d entries and its transport drop-ins in
# their place; the unit naming the programs under the prefix installed to
# (not the one configured), with DESTDIR too, and passing systemd-analyze
# verify; no RPATH that names the build tree; and the installed bbsd making
# a site from the installed modules and serving it.
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
destdir=$(mktemp -d)
trap 'kill "${serve_pid:-0}" 2>/dev/null || true; rm -rf "$prefix" "$destdir"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

libdir=$(cd "$prefix" && ls -d lib*/zebmail | head -n 1)
for file in bin/bbsd bin/bbsterm bin/zebdeliver "$libdir/libalchemw.so" "$libdir/libexlib.so" \
    "$libdir/libzebui.so" "$libdir/modules/zebserv.dll" "$libdir/modules/zebterm.dll" \
    bin/zebtransport share/man/man1/bbsd.1 share/man/man1/bbsterm.1 share/man/man8/zebdeliver.8 \
    share/man/man8/zebtransport.8 bin/zebshow bin/zebextract share/man/man1/zebshow.1 \
    share/man/man1/zebextract.1; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
for file in lib/systemd/system/bbsd.service lib/sysusers.d/zebmail.conf lib/tmpfiles.d/zebmail.conf \
    share/zebmail/systemd/uux.conf share/zebmail/systemd/sendmail-exim.conf \
    share/zebmail/systemd/sendmail-postfix.conf; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done

# The unit names bbsd where it was installed: the prefix given to
# `cmake --install`, and under DESTDIR the prefix without it.
expect_unit_runs() { # unit file, bbsd's path
  grep -qx "ExecStart=$2 serve /var/lib/zebmail/site" "$1" &&
    grep -qx "#   sudo -u bbs $2 init /var/lib/zebmail/site" "$1" ||
    { echo "$1 does not run $2:" >&2; grep -n 'bbsd ' "$1" >&2; exit 1; }
}
expect_unit_runs "$prefix/lib/systemd/system/bbsd.service" "$prefix/bin/bbsd"
DESTDIR="$destdir" cmake --install "$build" --prefix /opt/zebmail >/dev/null
expect_unit_runs "$destdir/opt/zebmail/lib/systemd/system/bbsd.service" /opt/zebmail/bin/bbsd
[ -x "$destdir/opt/zebmail/bin/bbsd" ] || { echo "DESTDIR install lacks bin/bbsd" >&2; exit 1; }

# systemd-analyze verify on the installed unit, its Documentation= looked up
# among the installed manual pages.
if ! command -v systemd-analyze >/dev/null; then
  echo "skip: systemd-analyze verify not run (systemd-analyze is missing)"
elif ! systemd-analyze verify --man=no multi-user.target >/dev/null 2>&1; then
  echo "skip: systemd-analyze verify cannot run here"
else
  man_check=--man=no
  if command -v man >/dev/null; then man_check=--man=yes; fi
  if ! out=$(MANPATH="$prefix/share/man" systemd-analyze verify "$man_check" \
      "$prefix/lib/systemd/system/bbsd.service" 2>&1) || [ -n "$out" ]; then
    echo "systemd-analyze verify: $out" >&2
    exit 1
  fi
fi

build_abs=$(cd "$build" && pwd)
for file in "$prefix"/bin/* "$prefix/$libdir"/*.so "$prefix/$libdir"/modules/*; do
  rpath=$(readelf -d "$file" | grep -E 'RPATH|RUNPATH' || true)
  if grep -q "$build_abs" <<<"$rpath"; then
    echo "$file keeps a build-tree RPATH: $rpath" >&2
    exit 1
  fi
done

site="$prefix/site"
"$prefix/bin/bbsd" init "$site" </dev/null >/dev/null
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
echo "installed under a fresh prefix and under DESTDIR; the unit verified; the installed bbsd made and served a site"
