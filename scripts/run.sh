#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts the program. Without a display it runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
target=radiotool
if grep -q 'radiotool-demo' build/build.ninja 2>/dev/null; then target=radiotool-demo; fi
cmake --build build -j2 --target "$target"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting $target under Xvfb." >&2
  exec xvfb-run -a "build/$target" "$@"
fi
exec "build/$target" "$@"
