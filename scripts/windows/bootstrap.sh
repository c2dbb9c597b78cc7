#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the Windows build and its tests under Wine need, on top of scripts/bootstrap.sh:
# the MinGW-w64 cross compilers, Wine, GoogleTest's source, NSIS and icoutils for the installer, the
# locale sources its check makes a Chinese locale from, and a source entry for Debian's archive
# (Qt is built from Debian's own source of the installed version). Safe to run again.
set -euo pipefail
source "$(dirname "$0")/../apt.sh"

packages=(
  mingw-w64 g++-mingw-w64-x86-64-posix
  wine64
  googletest
  dpkg-dev
  xvfb xauth zip python3
  nsis icoutils locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# apt-get source needs a deb-src entry. Its Signed-By must name the same key as the binary entry of the
# archive, or apt refuses the whole list.
src_list=/etc/apt/sources.list.d/radiotool-debian-src.sources
need_src=0
apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base' || need_src=1

if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing: ${missing[*]}${need_src:+ }$([ $need_src -eq 1 ] && echo "a deb-src entry for Debian's archive") (run as root)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if [ $need_src -eq 1 ]; then
    cat >"$src_list" <<'LIST'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
LIST
  fi
  apt_get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi
