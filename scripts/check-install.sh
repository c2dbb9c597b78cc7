#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the package made by scripts/package.sh on this machine (as root) and tries it as a user
# would: the installed menu entry and metainfo are valid, the manual pages are there and
# `man radiotool-cli` finds and renders its own, `radiotool --version` and `radiotool-cli --version`
# answer without a display, `radiotool-cli --help` with status 0, and the program and the demo
# started by the menu entry's commands show the language window on a private X display and ends with
# status 0 when asked to (SIGTERM closes the language window).
set -euo pipefail
source "$(dirname "$0")/apt.sh"
cd "$(dirname "$0")/.."
deb=$(ls build/radiotool_*.deb)
if [ "$(id -u)" -ne 0 ]; then
  echo "check-install: installing $deb needs root; skipped" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt_get install -y -qq --reinstall --no-install-recommends "./$deb" >/dev/null
# The link monitor draws with Qt Charts: the package must pull its library in.
if ! dpkg-deb -f "$deb" Depends | grep -q 'libqt6charts6'; then
  echo "check-install: $deb does not depend on libqt6charts6" >&2
  exit 1
fi

desktop=/usr/share/applications/radiotool.desktop
desktop-file-validate "$desktop"
appstreamcli validate --no-net /usr/share/metainfo/org.radiotool.radiotool.metainfo.xml >/dev/null
for f in /usr/share/icons/hicolor/scalable/apps/radiotool.svg /usr/share/icons/hicolor/48x48/apps/radiotool.png \
         /usr/share/doc/radiotool/copyright /usr/share/man/man1/radiotool-sim.1.gz \
         /usr/share/man/man1/radiotool-cli.1.gz; do
  test -e "$f" || { echo "check-install: $f is missing" >&2; exit 1; }
done
grep -q dialout /usr/share/doc/radiotool/README

# The command line's manual page: man finds it by name and renders it without a warning, its NAME line
# is what whatis and apropos will show, and it is its own page, with the production-line example.
cli_page=/usr/share/man/man1/radiotool-cli.1.gz
test "$(man -w radiotool-cli)" = "$cli_page"
man_warnings=$(MANWIDTH=80 man --warnings=w radiotool-cli 2>&1 >/dev/null)
if [ -n "$man_warnings" ]; then
  echo "check-install: man radiotool-cli warned: $man_warnings" >&2
  exit 1
fi
lexgrog "$cli_page" | grep -q ': "radiotool-cli - '
if ! MANWIDTH=80 man radiotool-cli 2>/dev/null | grep -q 'radiotool-cli apply deploy.json --ports all'; then
  echo "check-install: man radiotool-cli does not show its production-line example" >&2
  exit 1
fi

project_version=$(sed -n 's/^project(radiotool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb radiotool --version)
expected="radiotool $project_version"
if [ "$version" != "$expected" ]; then
  echo "check-install: radiotool --version said '$version', not '$expected'" >&2
  exit 1
fi

# The command line needs no display at all.
test "$(command -v radiotool-cli)" = /usr/bin/radiotool-cli
version=$(env -u DISPLAY -u WAYLAND_DISPLAY radiotool-cli --version)
if [ "$version" != "radiotool-cli $project_version" ]; then
  echo "check-install: radiotool-cli --version said '$version', not 'radiotool-cli $project_version'" >&2
  exit 1
fi
status=0
help=$(env -u DISPLAY -u WAYLAND_DISPLAY radiotool-cli --help) || status=$?
if [ "$status" -ne 0 ] || [ "${help%%$'\n'*}" != "Usage:" ] || ! grep -q '^  radiotool-cli apply FILE' <<<"$help"; then
  echo "check-install: radiotool-cli --help ended with status $status, or does not show its usage with apply" >&2
  exit 1
fi

# The commands of the menu entry: the program and its demo action.
exec_main=$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$desktop")
exec_demo=$(sed -n '/^\[Desktop Action demo\]/,/^\[/s/^Exec=//p' "$desktop")
test "$(command -v "$exec_main")" = /usr/bin/radiotool

# Started by its menu commands, the program and the demo show the language window; SIGTERM then
# closes it (status 0).
smoke=$(mktemp)
trap 'rm -f "$smoke"' EXIT
cat >"$smoke" <<'SMOKE'
set -u
"$@" 2>/dev/null &
pid=$!
for _ in $(seq 150); do
  xwininfo -root -tree 2>/dev/null | grep -q '"WELCOM"' && break
  sleep 0.1
done
if ! xwininfo -root -tree | grep -q '"WELCOM"'; then
  echo "check-install: $* showed no language window" >&2
  kill -KILL "$pid"
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "check-install: $* ended with status $status after SIGTERM, not 0" >&2
  exit 1
fi
echo "check-install: $* showed the language window and ended with status 0"
SMOKE
for command in "$exec_main" "$exec_demo"; do
  # shellcheck disable=SC2086  # the entry's command, split into words as the desktop does
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x1024x24" bash "$smoke" $command
done
