#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows installer from a folder that holds radiotool.exe, radiotool-demo.exe,
# radiotool-cli.exe and COPYING.txt: OUTDIR/radiotool-<version>-setup.exe (packaging/windows/radiotool.nsi).
# Prints the installer's path.
#   scripts/windows/make-installer.sh STAGE OUTDIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 STAGE OUTDIR" >&2; exit 2; }
stage=$(realpath "$1")
mkdir -p "$2"
outdir=$(realpath "$2")
cd "$(dirname "$0")/../.."

for f in radiotool.exe radiotool-demo.exe radiotool-cli.exe COPYING.txt; do
  [ -f "$stage/$f" ] || { echo "make-installer: $stage/$f is missing" >&2; exit 1; }
done

version=$(sed -n 's/^project(radiotool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# A version resource holds four numbers: each part of the version read as a number (1.02 is 1.2),
# the missing ones 0, so 1.02 gives 1.2.0.0.
IFS=. read -ra parts <<<"$version"
if [ ${#parts[@]} -lt 1 ] || [ ${#parts[@]} -gt 4 ]; then
  echo "make-installer: version '$version' in CMakeLists.txt is not one to four numbers" >&2
  exit 1
fi
vi_parts=()
for p in "${parts[@]}" 0 0 0; do
  [ ${#vi_parts[@]} -eq 4 ] && break
  if ! [[ $p =~ ^[0-9]{1,5}$ ]] || [ $((10#$p)) -gt 65535 ]; then
    echo "make-installer: version '$version' in CMakeLists.txt has a part that is no number up to 65535" >&2
    exit 1
  fi
  vi_parts+=("$((10#$p))")
done
vi_version=$(IFS=.; echo "${vi_parts[*]}")

# The publisher is the maintainer the Debian package names, without the address.
publisher=$(sed -n 's/^set(RADIOTOOL_MAINTAINER "\([^"<]*[^ "<]\) *<.*/\1/p' packaging/CMakeLists.txt)
[ -n "$publisher" ] || { echo "make-installer: no RADIOTOOL_MAINTAINER in packaging/CMakeLists.txt" >&2; exit 1; }

# The program's icon for the installer and the uninstaller, from the PNGs its window carries; the
# largest stays PNG inside the .ico, as Windows keeps it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
png=packaging/icons/hicolor
icotool -c -o "$work/radiotool.ico" \
  "$png/16x16/apps/radiotool.png" "$png/24x24/apps/radiotool.png" "$png/32x32/apps/radiotool.png" \
  "$png/48x48/apps/radiotool.png" "$png/64x64/apps/radiotool.png" -r "$png/256x256/apps/radiotool.png"

out="$outdir/radiotool-$version-setup.exe"
rm -f "$out"
# -WX: a warning (such as a text missing in one language) fails the build.
makensis -V2 -WX -INPUTCHARSET UTF8 \
  "-DVERSION=$version" "-DVI_VERSION=$vi_version" "-DPUBLISHER=$publisher" \
  "-DSTAGE=$stage" "-DICON=$work/radiotool.ico" "-DOUTFILE=$out" \
  packaging/windows/radiotool.nsi >&2
echo "$out"
