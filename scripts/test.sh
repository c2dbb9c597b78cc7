#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs the whole suite twice: a normal build and one with
# AddressSanitizer and UndefinedBehaviorSanitizer. Between the two it checks the desktop files, makes
# the Debian package, installs it and tries the installed programs. Last, each fuzz target runs for
# 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

desktop-file-validate packaging/radiotool.desktop
appstreamcli validate --no-net packaging/org.radiotool.radiotool.metainfo.xml
bash scripts/render-icons.sh --check

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
ctest --test-dir build --output-on-failure -j2

bash scripts/package.sh
bash scripts/check-install.sh

# The benchmarks print figures of the normal build; the sanitizers would only slow them.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRADIOTOOL_SANITIZE=ON -DRADIOTOOL_BENCH=OFF
cmake --build build-asan -j2
ctest --test-dir build-asan --output-on-failure -j2

bash scripts/fuzz.sh 20
