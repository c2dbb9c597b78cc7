#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds radiotool for 64-bit Windows on this Debian machine and tests it under Wine:
# installs what is missing, builds a static Qt for MinGW-w64 once (cached in ~/.cache/radiotool),
# cross-builds radiotool.exe, radiotool-demo.exe, the console program radiotool-cli.exe and the Windows
# tests in build-win/, runs the tests under Wine on a virtual display, and leaves
# dist/radiotool-<version>-win64.zip (the three programs and the licence) and the installer
# dist/radiotool-<version>-setup.exe, which it tries in the tests' Wine prefix.
# RADIOTOOL_HOST_SIM may name a radiotool-sim of these sources already built for this machine, for the
# tests under Wine; without it one is built in build-win/host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
bash scripts/windows/bootstrap.sh

qt=$(bash scripts/windows/static-qt.sh | tail -n 1)

build=build-win
# A build tree made against another static Qt (other options, another version) keeps that Qt's
# toolchain whatever the command line says: it is made afresh.
if [ -f "$build/CMakeCache.txt" ] &&
  [ "$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$build/CMakeCache.txt")" != "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
  rm -rf "$build"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$PWD/scripts/windows/wine-run.sh" \
  -DRADIOTOOL_HOST_SIM="${RADIOTOOL_HOST_SIM:-}"
cmake --build "$build" -j2

# The tests under Wine, in a prefix of their own; the windows go to a virtual display.
export WINEPREFIX="$PWD/$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
bash scripts/windows/wine-prefix.sh
# One Wine server for all tests; what it prints goes to a log.
/usr/lib/wine/wineserver -p >"$build/wineserver.log" 2>&1
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# The zip and the installer are made while the tests run, which mostly wait on timers and Wine.
version=$(sed -n 's/^project(radiotool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="radiotool-$version-win64"
# One stage for the zip and the installer: the three programs, stripped, and the licence.
stage="dist/$name"
rm -rf "$stage" "dist/$name.zip" "dist/radiotool-$version-setup.exe"
mkdir -p "$stage"
cp "$build/radiotool.exe" "$build/radiotool-demo.exe" "$build/radiotool-cli.exe" "$stage/"
# The licence travels with the programs: COPYING.txt, so that Windows opens it in a text editor.
cp COPYING "$stage/COPYING.txt"
pack() {
  x86_64-w64-mingw32-strip "$stage/"*.exe
  (cd dist && zip -qr "$name.zip" "$name")
  bash scripts/windows/make-installer.sh "$stage" dist
}
pack >"$build/pack.out" 2>"$build/pack.log" &
packing=$!
if ! xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$build" --output-on-failure -j2; then
  kill "$packing" 2>/dev/null || true
  exit 1
fi
if ! wait "$packing"; then
  cat "$build/pack.out" "$build/pack.log" >&2
  exit 1
fi
setup=$(tail -n 1 "$build/pack.out")
# Installs, checks and uninstalls it silently in the tests' prefix; it ends the tests' Wine server first.
bash scripts/windows/check-installer.sh "$setup" "$stage"
rm -rf "$stage"
echo "dist/$name.zip"
echo "dist/$(basename "$setup")"
