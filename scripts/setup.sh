#!/usr/bin/env bash
# Installs every Debian package that building and testing ZEB Mail needs.
# Idempotent: packages already present are left alone, and apt is only
# consulted when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ binutils pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3
  libsodium-dev libssl-dev openssl libasio-dev
  maildrop mpack sharutils coreutils python3 uucp exim4-daemon-light
  qt6-base-dev libgl-dev fonts-dejavu-core fonts-wqy-microhei
  groff-base poppler-utils patchelf
  clang libclang-rt-14-dev llvm
  libgmime-3.0-dev libgumbo-dev
  dpkg-dev file systemd
  xvfb xdotool libxcb1-dev fonts-noto-mono
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
updated=no

# Installs those of the packages named that are missing.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [ "$updated" = no ]; then
    $sudo apt-get update -q
    updated=yes
  fi
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# Real messages written by real mail programs, the reader's fixtures: the
# test data of the system Python's email package.
python_version="$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
install_missing "libpython${python_version}-testsuite"
echo "setup: all $(( ${#packages[@]} + 1 )) packages present"
