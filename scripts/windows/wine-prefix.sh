#!/usr/bin/env bash
# Prepares the Wine prefix $WINEPREFIX for the Windows tests, once: COM1 ... COM9 are mapped to links
# under $WINEPREFIX/ports (tests/serial/wine_com_station.py points them at pseudo-terminals), so that
# no serial device of this machine shows up as a COM port there.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
wine=/usr/lib/wine/wine64
ready="$WINEPREFIX/.radiotool-ports"
[ -f "$ready" ] && exit 0

mkdir -p "$WINEPREFIX/ports"
"$wine" wineboot -i >/dev/null 2>&1
for n in 1 2 3 4 5 6 7 8 9; do
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$WINEPREFIX/ports/com$n" /f >/dev/null 2>&1
done
# Wine maps the ports when its server starts: let this one end, the tests start the next.
/usr/lib/wine/wineserver -w
touch "$ready"
