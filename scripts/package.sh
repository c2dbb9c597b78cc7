#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the programs and makes the Debian package build/radiotool_*.deb.
# Install it with: apt-get install ./build/radiotool_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target radiotool radiotool-demo radiotool-sim radiotool-cli radiotool-man
rm -f build/radiotool_*.deb
(cd build && cpack -G DEB >/dev/null)
ls build/radiotool_*.deb
