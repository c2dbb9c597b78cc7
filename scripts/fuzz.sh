#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang in build-fuzz/ and runs each for a bounded time on a copy of its
# seeds (fuzz/corpus/<name>/ stays as it is). A crash, a sanitizer report or a broken property fails
# the script; the input that caused it is kept in build-fuzz/crashes/<name>/.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 -DRADIOTOOL_FUZZ=ON
cmake --build build-fuzz -j2 --target fuzzers

export UBSAN_OPTIONS=print_stacktrace=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
while read -r name; do
  [ -n "$name" ] || continue
  seeds=fuzz/corpus/$name
  if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
    echo "fuzz_$name: no seeds in $seeds" >&2
    failed+=("$name")
    continue
  fi
  mkdir -p "$work/$name/corpus" "$work/$name/crash"
  cp "$seeds"/* "$work/$name/corpus/"
  echo "fuzz_$name: ${seconds}s"
  if build-fuzz/fuzz/fuzz_$name -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$name/crash/" "$work/$name/corpus" >"$work/$name/log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$name/log" || tail -n 3 "$work/$name/log"
  else
    tail -n 60 "$work/$name/log"
    mkdir -p build-fuzz/crashes/$name
    cp "$work/$name/crash"/* build-fuzz/crashes/$name/ 2>/dev/null || true
    echo "fuzz_$name failed; its input is in build-fuzz/crashes/$name/" >&2
    failed+=("$name")
  fi
done <build-fuzz/fuzz/fuzzers.txt

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
