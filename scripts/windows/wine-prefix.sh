#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares the Wine prefix $WINEPREFIX for the Windows tests, once: COM1 ... COM12 are mapped to links
# under $WINEPREFIX/ports (tests/serial/wine_com_station.py points them at pseudo-terminals). Wine gives
# the serial devices of this machine the first numbers not mapped: COM13 and on, past every port the
# tests use, so that none of them shows up as one of those COM ports there.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
wine=/usr/lib/wine/wine64
ports="1 2 3 4 5 6 7 8 9 10 11 12"
ready="$WINEPREFIX/.radiotool-ports"
# A prefix made for other ports is brought up to these.
[ -f "$ready" ] && [ "$(cat "$ready")" = "$ports" ] && exit 0

mkdir -p "$WINEPREFIX/ports"
"$wine" wineboot -i >/dev/null 2>&1
# One import for all: the key made anew, so that no mapping of before stays.
reg="$WINEPREFIX/ports.reg"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[-HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  for n in $ports; do
    printf '"COM%d"="%s"\r\n' "$n" "$WINEPREFIX/ports/com$n"
  done
} >"$reg"
"$wine" reg import "Z:${reg//\//\\}" >/dev/null 2>&1
rm -f "$reg"
# Wine maps the ports when its server starts: let this one end, the tests start the next, which links
# the names anew.
/usr/lib/wine/wineserver -w
find "$WINEPREFIX/dosdevices" -maxdepth 1 -name 'com*' -type l -delete
echo "$ports" >"$ready"
