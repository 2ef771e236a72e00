#!/usr/bin/env bash
# Builds the Debian package from a built tree with CPack and checks what dpkg,
# apt and a sysop rely on:
#   - its name, control fields and Depends (the libraries' Debian packages);
#   - its files: every program, library, module, manual page, the systemd
#     unit naming /usr/bin/bbsd, the sysusers.d and tmpfiles.d entries and the
#     transport drop-ins, all below /usr, none naming the build tree;
#   - its maintainer scripts: none enables or starts a service, and dpkg
#     running them into a private root (as root, with the machine's own file
#     systems read-only) makes the user bbs and /var/lib/zebmail, keeps the
#     state directory on remove and on a purge while it holds a site, and
#     removes it on a purge once it is empty;
#   - its programs, unpacked: every one finds its libraries, bbsd answers
#     --version and makes a site from the packaged modules;
#   - its unit, with each transport drop-in, passes systemd-analyze verify.
# Exit 77 (skipped) when a packaging tool is missing.
set -euo pipefail
build=$(cd "$1" && pwd)
version="$2"
cpack="${3:-cpack}"
source_dir=$(cd "$(dirname "$0")/.." && pwd)

for tool in "$cpack" dpkg dpkg-deb dpkg-shlibdeps file readelf ldd; do
  if ! command -v "$tool" >/dev/null; then
    echo "skip: $tool is missing (scripts/setup.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- the package -----------------------------------------------------------
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
arch=$(dpkg --print-architecture)
deb="$work/out/zebmail_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work/out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zebmail ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = mail ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"

# Package names of a relation field, one a line, versions dropped.
names_of() { field "$1" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/^ +//; s/ +$//' | sed '/^$/d'; }
names_of Depends >"$work/depends"
names_of Recommends >"$work/recommends"
# Each library a program or module links, by its package's name (a t64 or
# later soname suffix allowed), and adduser for the postinst.
for wanted in 'libqt6widgets6' 'libqt6printsupport6' 'libqt6network6' 'libsqlite3-0' \
    'libsodium[0-9]+' 'libssl3' 'libgmime-3.0-0' 'libgumbo[0-9]+' 'adduser'; do
  grep -Eq "^${wanted}(t64)?$" "$work/depends" || fail "Depends lacks $wanted: $(field Depends)"
done
grep -qx uucp "$work/recommends" || fail "Recommends lacks uucp: $(field Recommends)"

# --- its files -------------------------------------------------------------
dpkg-deb -c "$deb" >"$work/listing"
awk '{print $6}' "$work/listing" | sed 's|^\./||; s|/$||' | sed '/^$/d' >"$work/paths"
for path in usr/bin/bbsd usr/bin/bbsterm usr/bin/zebdeliver usr/bin/zebtransport usr/bin/zebdump \
    usr/bin/zebshow usr/bin/zebextract \
    usr/lib/zebmail/libalchemw.so usr/lib/zebmail/libexlib.so usr/lib/zebmail/libzebui.so \
    usr/lib/zebmail/modules/zebserv.dll usr/lib/zebmail/modules/zebterm.dll \
    usr/lib/systemd/system/bbsd.service usr/lib/sysusers.d/zebmail.conf \
    usr/lib/tmpfiles.d/zebmail.conf usr/share/zebmail/systemd/uux.conf \
    usr/share/zebmail/systemd/sendmail-exim.conf usr/share/zebmail/systemd/sendmail-postfix.conf \
    usr/share/man/man1/bbsd.1.gz usr/share/man/man1/bbsterm.1.gz usr/share/man/man1/zebshow.1.gz \
    usr/share/man/man1/zebextract.1.gz usr/share/man/man8/zebdeliver.8.gz \
    usr/share/man/man8/zebtransport.8.gz; do
  grep -qx "$path" "$work/paths" || fail "the package lacks /$path"
done
# dpkg owns nothing outside /usr: the state directory is the tmpfiles.d
# entry's, so that no removal of the package takes the sites with it.
if grep -v '^usr\(/\|$\)' "$work/paths"; then fail "files outside /usr (above)"; fi
if awk '$2 != "root/root"' "$work/listing" | grep .; then fail "files not owned by root (above)"; fi
if grep -E '^-' "$work/listing" | grep ' \./usr/bin/' | grep -v '^-rwxr-xr-x'; then
  fail "programs not 0755 (above)"
fi

files="$work/files"
dpkg-deb -x "$deb" "$files"
unit="$files/usr/lib/systemd/system/bbsd.service"
grep -qx 'ExecStart=/usr/bin/bbsd serve /var/lib/zebmail/site' "$unit" ||
  fail "the packaged unit does not run /usr/bin/bbsd: $(grep ExecStart "$unit")"
# No installed text names the build or source tree (the programs' own
# RUNPATHs are checked below; a debug build's source file names in its
# assertions are no paths it opens).
if grep -rlI -e "$build" -e "$source_dir" "$files"; then fail "files naming the build or source tree (above)"; fi
if zcat "$files"/usr/share/man/man*/*.gz | grep -e "$build" -e "$source_dir"; then
  fail "manual pages naming the build or source tree (above)"
fi

# --- its programs find their libraries -------------------------------------
for elf in "$files"/usr/bin/* "$files"/usr/lib/zebmail/*.so "$files"/usr/lib/zebmail/modules/*; do
  runpath=$(readelf -d "$elf" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
  case "$runpath" in
    '' | '$ORIGIN'*) ;;
    *) fail "$(basename "$elf") has RUNPATH $runpath" ;;
  esac
  if ldd "$elf" | grep 'not found'; then fail "$(basename "$elf") misses a library (above)"; fi
done
[ "$("$files/usr/bin/bbsd" --version)" = "bbsd (ZEB Mail) $version" ] ||
  fail "bbsd --version: $("$files/usr/bin/bbsd" --version)"
"$files/usr/bin/bbsd" init "$work/site" </dev/null >/dev/null
for module in zebserv.dll zebterm.dll; do
  cmp "$work/site/modules/$module" "$files/usr/lib/zebmail/modules/$module"
done

# --- its maintainer scripts ------------------------------------------------
control="$work/control"
mkdir "$control"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$control"
for script in postinst prerm postrm; do
  [ -x "$control/$script" ] || fail "no executable $script"
  sh -n "$control/$script" || fail "$script is not valid sh"
done
# A site exists only once the sysop makes one: nothing may be enabled or
# started for them (try-restart of a bbsd already running is allowed).
if grep -En 'systemctl( +-[-a-z]+)* +(enable|start|restart|reenable|reload-or-restart)\b|deb-systemd-invoke|invoke-rc\.d|update-rc\.d' \
    "$control"/postinst "$control"/prerm "$control"/postrm; then
  fail "a maintainer script enables or starts a service (above)"
fi

# Runs a command in a mount namespace in which every file system of the
# machine is read-only but the private root: a maintainer script that missed
# DPKG_ROOT fails there instead of changing the machine.
in_private_root() {
  unshare --mount --propagation private sh -c '
    root="$1"; shift
    mount --bind "$root" "$root" || exit 90
    for m in $(awk "{print \$5}" /proc/self/mountinfo | sort -u); do
      case "$m" in "$root" | "$root"/* | /proc | /proc/* | /sys | /sys/* | /dev | /dev/*) continue ;; esac
      mount -o remount,bind,ro "$m" 2>/dev/null || true
    done
    for probe in /etc /var/lib /usr /tmp; do
      if [ -d "$probe" ] && touch "$probe/.zebmail-probe" 2>/dev/null; then
        rm -f "$probe/.zebmail-probe"; exit 90
      fi
    done
    exec "$@"' sh "$@"
}

root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
touch "$root/var/lib/dpkg/status"
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v systemd-sysusers >/dev/null ||
    ! in_private_root "$root" true 2>/dev/null; then
  echo "skip: maintainer scripts not run (needs root, unshare, systemd-sysusers and a read-only view of the machine)"
else
  # Like `dpkg --root`, with the scripts run in place and told DPKG_ROOT.
  dpkg_root() {
    in_private_root "$root" dpkg --root="$root" --force-script-chrootless --force-depends \
      --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg $*"; }
  }
  state="$root/var/lib/zebmail"
  dpkg_root --install "$deb"
  user=$(grep '^bbs:' "$root/etc/passwd") || fail "postinst made no user bbs"
  IFS=: read -r _ _ uid gid _ home shell <<<"$user"
  [ "$home" = /var/lib/zebmail ] || fail "bbs's home is $home"
  case "$shell" in */nologin) ;; *) fail "bbs's shell is $shell" ;; esac
  [ "$uid" -lt 1000 ] || fail "bbs is no system user (uid $uid)"
  grep -q "^bbs:x:$gid:" "$root/etc/group" || fail "no group bbs of gid $gid"
  [ "$(stat -c '%a %u %g' "$state")" = "750 $uid $gid" ] ||
    fail "$state is $(stat -c '%a %u %g' "$state"), not 750 bbs bbs"

  dpkg_root --install "$deb" # again: an upgrade keeps the user
  [ "$(grep '^bbs:' "$root/etc/passwd")" = "$user" ] || fail "a second install changed bbs"

  touch "$state/zeb.ini"
  dpkg_root --remove zebmail
  [ ! -e "$root/usr/bin/bbsd" ] || fail "remove left /usr/bin/bbsd"
  [ -f "$state/zeb.ini" ] || fail "remove took $state"
  dpkg_root --purge zebmail
  [ -f "$state/zeb.ini" ] || fail "purge took $state while it held a site"
  grep -q "holds sites and is kept" "$work/dpkg.log" || fail "purge did not say it kept $state"
  grep -q '^bbs:' "$root/etc/passwd" || fail "purge removed the user bbs"

  rm "$state/zeb.ini"
  dpkg_root --install "$deb"
  dpkg_root --purge zebmail
  [ ! -e "$state" ] || fail "purge kept the empty $state"
fi

# --- its unit passes systemd-analyze verify --------------------------------
units=/usr/lib/systemd/system
[ -d "$units" ] || units=/lib/systemd/system
if ! command -v systemd-analyze >/dev/null || [ ! -f "$units/multi-user.target" ]; then
  echo "skip: systemd-analyze verify not run (no systemd here)"
else
  # The unit in a root that holds systemd's own units beside the package's.
  cp -an "$units/." "$files/usr/lib/systemd/system/"
  if ! systemd-analyze verify --man=no --root="$files" multi-user.target >/dev/null 2>&1; then
    echo "skip: systemd-analyze verify cannot run here"
  else
    dropins="$files/etc/systemd/system/bbsd.service.d"
    mkdir -p "$dropins"
    for dropin in none "$files"/usr/share/zebmail/systemd/*.conf; do
      rm -f "$dropins"/*
      [ "$dropin" = none ] || cp "$dropin" "$dropins/transport.conf"
      if ! out=$(systemd-analyze verify --man=no --root="$files" bbsd.service 2>&1) || [ -n "$out" ]; then
        fail "systemd-analyze verify, drop-in $(basename "$dropin"): $out"
      fi
    done
  fi
fi
echo "zebmail_${version}_${arch}.deb: fields, files, libraries, maintainer scripts and unit checked"
