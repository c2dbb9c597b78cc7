#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prepares the Wine prefix $WINEPREFIX for the Windows tests, once: COM1 ... COM9, and COM12 for a port
# past the port dialog's nine, are mapped to links under $WINEPREFIX/ports
# (tests/serial/wine_com_station.py points them at pseudo-terminals), so that no serial device of this
# machine shows up as one of those COM ports there.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
wine=/usr/lib/wine/wine64
ports="1 2 3 4 5 6 7 8 9 12"
ready="$WINEPREFIX/.radiotool-ports"
# A prefix made for fewer ports is brought up to these.
[ -f "$ready" ] && [ "$(cat "$ready")" = "$ports" ] && exit 0

mkdir -p "$WINEPREFIX/ports"
"$wine" wineboot -i >/dev/null 2>&1
for n in $ports; do
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$WINEPREFIX/ports/com$n" /f >/dev/null 2>&1
done
# Wine maps the ports when its server starts: let this one end, the tests start the next.
/usr/lib/wine/wineserver -w
echo "$ports" >"$ready"
