#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source folder includes from a folder above it. The folders are floors: core knows no
# other folder; each module builds on core and the modules named for it; mainwindow sits on the
# modules, monitor (the link monitor's window) on mainwindow; app alone wires everything together.
# cli stands on the floor of app, beside it: it takes nothing from app or mainwindow.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [core]=""
  [serial]="core"
  [radio]="core serial"
  [terminal]="core serial"
  [console]="core serial radio terminal"
  [sim]="core serial"
  [mainwindow]="core serial radio terminal console"
  [monitor]="core serial terminal mainwindow"
  [app]="core serial radio terminal console sim mainwindow monitor app"
  [cli]="core serial radio terminal console sim"
)

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^/"]+)\/.*$/\1/' <<<"$text")
    [ "$target" = "$folder" ] && continue
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "$file:$line: $folder/ may not include from $target/: $text" >&2
      status=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^/"]+/' "$folder" || true)
done
# Every folder under src/ has its floor here, so a new one cannot slip past the check.
for dir in */; do
  dir=${dir%/}
  if [ -z "${allowed[$dir]+set}" ]; then
    echo "src/$dir/ has no place among the floors in scripts/check-layers.sh" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "include layers: ok"
exit $status
