#!/usr/bin/env bash
# Sets the machine up, builds ZEB Mail and runs a mail site on it.
#
# The first run makes the site in demo/site (git ignores demo/) with its
# sysop and two callers, ann and bob, whose passwords it prints once, and
# delivers each caller a welcome message from the sysop (sysop@localhost,
# which reaches the sysop's folder) through the site's delivery. Every run then serves the
# site with bbsd on 127.0.0.1:2323 and, when there is a display, starts
# bbsterm connected as ann (its settings and mail store in demo/caller).
# Without a display it serves in the foreground and says how to connect.
# Ctrl-C ends the sessions and stops the site.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default

bin=$root/build/default/bin
site=$root/demo/site
caller_home=$root/demo/caller
first_password=""

new_password() {
  head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12
}

make_site() {
  mkdir -p "$root/demo"
  sysop_password=$(new_password)
  printf '%s\n' "$sysop_password" |
    "$bin/bbsd" init "$site" --name "ZEB Demo BBS" --site zebdemo --password-stdin
  echo
  echo "sysop sysop (user 1), password: $sysop_password"
  for caller in ann:Ann:Lee bob:Bob:Stone; do
    IFS=: read -r handle first last <<<"$caller"
    password=$(new_password)
    added=$(printf '%s\n' "$password" |
      "$bin/bbsd" user add "$site" "$handle" --first "$first" --last "$last" --balance 100 \
        --password-stdin)
    id=$(grep -o '[0-9]\+' <<<"$added" | head -n 1)
    printf 'From: sysop@localhost\nTo: %s\nSubject: Welcome to ZEB Demo BBS\n\n' "$handle" >"$root/demo/welcome"
    printf 'Hello %s,\n\nthis is your Internet mail on ZEB Demo BBS. Open the mail folder\n' "$first" >>"$root/demo/welcome"
    printf 'to read, reply and save attachments.\n\n-- the sysop\n' >>"$root/demo/welcome"
    ZEB_PROFILE_DIR=$site "$bin/zebdeliver" "$(printf 'zeb%05d' "$id")" <"$root/demo/welcome"
    rm -f "$root/demo/welcome"
    echo "caller $handle (user $id), password: $password"
    [ -n "$first_password" ] || first_password=$password
  done
  echo "(the passwords are shown only now; bbsd user passwd $site HANDLE sets a new one)"
  echo
}

[ -f "$site/zeb.ini" ] || make_site

"$bin/bbsd" serve "$site" &
bbsd_pid=$!
terminal_pid=""
stop() {
  trap - INT TERM
  [ -z "$terminal_pid" ] || kill -TERM "$terminal_pid" 2>/dev/null || true
  kill -TERM "$bbsd_pid" 2>/dev/null || true
  wait "$bbsd_pid" 2>/dev/null || true
  exit 0
}
trap stop INT TERM

for _ in $(seq 50); do
  grep -q "listening on" "$site/bbsd.log" 2>/dev/null && break
  kill -0 "$bbsd_pid" 2>/dev/null || { echo "run: bbsd did not start (see $site/bbsd.log)" >&2; exit 1; }
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mkdir -p "$caller_home/config" "$caller_home/data"
  # The first run hands bbsterm ann's new password; later it asks.
  env XDG_CONFIG_HOME="$caller_home/config" XDG_DATA_HOME="$caller_home/data" \
    ${first_password:+ZEB_PASSWORD="$first_password"} \
    "$bin/bbsterm" --host 127.0.0.1 --port 2323 --user ann &
  terminal_pid=$!
  echo "bbsterm is connecting as ann; Ctrl-C here stops the site."
else
  echo "No display: serving in the foreground. Connect from a desktop with"
  echo "  $bin/bbsterm --host 127.0.0.1 --port 2323 --user ann"
  echo "Ctrl-C stops the site."
fi
wait "$bbsd_pid"
