#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the program's icon (packaging/icons/radiotool.svg) into the PNG sizes of the hicolor theme,
# which the package installs and the program carries as its window icon. Run it after changing the
# SVG and commit the PNGs. With --check it renders into a temporary folder and fails when a committed
# PNG differs.
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(16 22 24 32 48 64 128 256)
src=packaging/icons/radiotool.svg
out=packaging/icons/hicolor
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
for s in "${sizes[@]}"; do
  mkdir -p "$out/${s}x${s}/apps"
  rsvg-convert -w "$s" -h "$s" "$src" -o "$out/${s}x${s}/apps/radiotool.png"
done
if [ "$check" = 1 ]; then
  for s in "${sizes[@]}"; do
    if ! cmp -s "$out/${s}x${s}/apps/radiotool.png" "packaging/icons/hicolor/${s}x${s}/apps/radiotool.png"; then
      echo "packaging/icons/hicolor/${s}x${s}/apps/radiotool.png is not the rendering of $src: run scripts/render-icons.sh" >&2
      exit 1
    fi
  done
fi
