#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds a static qtbase for 64-bit Windows (MinGW-w64, POSIX threads) from Debian's source of the
# installed Qt, once, into a cache outside the tree. A later run finds it and only prints its path.
# It is rebuilt when the Qt version or the options below change.
# Prints the installation prefix on its last line of output.
set -euo pipefail

cache="${XDG_CACHE_HOME:-$HOME/.cache}/radiotool"
jobs="${RADIOTOOL_JOBS:-2}"

# The source of the installed host tools (moc, uic, rcc), so that they match the target's Qt.
src_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)

options=(
  -DCMAKE_BUILD_TYPE=Release
  # -O1 throughout (Qt would build Core and Gui with -O3, the rest with -O2): a third less compile
  # time, and the programs spend their time waiting on the serial line, not in Qt.
  -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON
  "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG"
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG"
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_SYSTEM_PROCESSOR=AMD64
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix
  -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
  -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  # Debian's moc, uic and rcc serve; nothing is built for the host.
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_jpeg=OFF
  -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_testlib=OFF
  -DFEATURE_vulkan=OFF
  # Nothing the programs use: no thread pools, no Direct2D painting, images in PNG only, no Markdown,
  # ODF or PDF documents, no animated images.
  -DFEATURE_concurrent=OFF
  -DFEATURE_direct2d=OFF
  -DFEATURE_gif=OFF
  -DFEATURE_jpeg=OFF
  -DFEATURE_ico=OFF
  -DFEATURE_movie=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_textodfwriter=OFF
  -DFEATURE_pdf=OFF
  # Text is drawn without HarfBuzz' shaping, which Latin and Chinese texts do not need. None of the
  # widgets below is used: no graphics view, calendars, date editors, colour or font dialogs, wizards,
  # MDI areas, undo stacks or the like. The input dialog stays: the Windows style of this version
  # includes its header whether the feature is there or not.
  -DFEATURE_harfbuzz=OFF
  -DFEATURE_graphicsview=OFF
  -DFEATURE_calendarwidget=OFF
  -DFEATURE_datetimeedit=OFF
  -DFEATURE_colordialog=OFF
  -DFEATURE_fontdialog=OFF
  -DFEATURE_fontcombobox=OFF
  -DFEATURE_errormessage=OFF
  -DFEATURE_wizard=OFF
  -DFEATURE_mdiarea=OFF
  -DFEATURE_toolbox=OFF
  -DFEATURE_dial=OFF
  -DFEATURE_lcdnumber=OFF
  -DFEATURE_splashscreen=OFF
  -DFEATURE_keysequenceedit=OFF
  -DFEATURE_syntaxhighlighter=OFF
  -DFEATURE_columnview=OFF
  -DFEATURE_datawidgetmapper=OFF
  -DFEATURE_undoview=OFF
  -DFEATURE_undogroup=OFF
  -DFEATURE_undostack=OFF
  -DFEATURE_undocommand=OFF
  # Without Direct2D, Gui of this version leaves out the DirectWrite font database the Windows platform
  # plugin would still call; the plugin then uses the GDI one, its default anyway.
  -DFEATURE_directwrite3=OFF
  # Debian's source has no wintab.h.
  -DFEATURE_tabletevent=OFF
  # The Windows platform plugin of this version does not compile without OpenGL.
  -DINPUT_opengl=desktop
)

compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion 2>/dev/null || echo unknown)
key=$(printf '%s\n' "$src_version" "$compiler_version" "${options[@]}" | sha256sum | cut -c1-12)
upstream=${src_version%%+*}
prefix="$cache/qt-$upstream-win64-static-$key"

if [ -f "$prefix/.complete" ]; then
  echo "Static Qt for Windows: cached in $prefix" >&2
  echo "$prefix"
  exit 0
fi

work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work"
echo "Static Qt for Windows: building qtbase $src_version into $prefix (once; about twenty minutes of two cores)" >&2
start=$(date +%s)
(
  cd "$work"
  apt-get source -qq --download-only "qt6-base=$src_version" >&2
  dpkg-source -x qt6-base_*.dsc src >&2
)
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_INSTALL_PREFIX="$prefix" "${options[@]}" >"$work/configure.log" 2>&1 ||
  { tail -n 60 "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 ||
  { grep -n -m 20 -B2 -A8 'error' "$work/build.log" >&2 || tail -n 60 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }
touch "$prefix/.complete"
echo "Static Qt for Windows: built in $(( $(date +%s) - start )) s" >&2
rm -rf "$work"
echo "$prefix"
