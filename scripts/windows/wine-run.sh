#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a Windows program under Wine for CTest. Wine starts background processes of its own (services,
# the desktop) when a program first needs them, and they inherit that program's output: CTest would
# wait for them to end. So the program's output goes through a file.
set -uo pipefail
out=$(mktemp)
/usr/lib/wine/wine64 "$@" >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status
