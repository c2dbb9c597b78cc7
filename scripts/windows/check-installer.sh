#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Windows installer in the Wine prefix $WINEPREFIX: a silent installation for the current
# user in English, then one for all users in Chinese beside it; the silent uninstallation of the first,
# which must leave the second alone, then of the second. An installation is checked for its files
# (against the folder the installer was made from), its Start menu entries, its uninstall entry in the
# registry and its console program; an uninstallation for removing all of that and nothing of the user's.
# Says what is missing and fails at the end when anything was.
#   scripts/windows/check-installer.sh SETUP.EXE STAGE
# It waits for the uninstaller through the end of the prefix's Wine server (the uninstaller copies itself
# to %TEMP% and returns at once), so it first ends the Wine processes of the prefix: a persistent server
# would never end. It leaves none behind. No display and no network needed.
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 SETUP.EXE STAGE" >&2; exit 2; }
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
setup=$(realpath "$1")
stage=$(realpath "$2")
cd "$(dirname "$0")/../.."

version=$(sed -n 's/^project(radiotool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
publisher=$(sed -n 's/^set(RADIOTOOL_MAINTAINER "\([^"<]*[^ "<]\) *<.*/\1/p' packaging/CMakeLists.txt)
files=(radiotool.exe radiotool-demo.exe radiotool-cli.exe COPYING.txt)
key='Software\Microsoft\Windows\CurrentVersion\Uninstall\radiotool'

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver
export WINEDEBUG="${WINEDEBUG:--all}"
# Shortcuts made in the prefix must not become menu entries of this machine.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY LANGUAGE

work=$(mktemp -d)
trap '"$server" -k 2>/dev/null; rm -rf "$work"' EXIT
"$server" -k 2>/dev/null || true

round=start
failed=0
fail() {
  echo "check-installer: $round: $*" >&2
  failed=$((failed + 1))
}

# Runs a Windows program in the round's language with its output in $work/out: Wine's background
# processes inherit the output, and a pipe would wait for them.
wine_env=(LC_ALL=C.UTF-8)
run() {
  env "${wine_env[@]}" timeout -k 10 "$limit" "$wine" "$@" >"$work/out" 2>&1
}
out() { tr -d '\r' <"$work/out"; }
# An installer that stopped at a dialog in silent mode would wait for ever: a run that has not ended in
# this many seconds has hung, and the check fails instead of holding up the build.
limit=600
wait_server() {
  timeout -k 10 "$limit" "$server" -w || { echo "check-installer: $round: Wine did not end within $limit s" >&2; exit 1; }
}

export LC_ALL=C.UTF-8
# Wine takes its language from the locale, and Chinese file names need that locale to be UTF-8 and to
# exist on this machine: made here, for this run only.
mkdir -p "$work/locale"
localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" >/dev/null 2>&1
if [ ! -f "$work/locale/zh_CN.UTF-8/LC_CTYPE" ]; then
  echo "check-installer: cannot make the locale zh_CN.UTF-8 (Debian package locales)" >&2
  exit 1
fi

# The prefix's folders, Windows and Unix names.
run cmd /c 'echo %LOCALAPPDATA%&echo %APPDATA%&echo %ProgramData%&echo %ProgramFiles%&echo %TEMP%' ||
  { echo "check-installer: cmd does not run in $WINEPREFIX" >&2; exit 1; }
mapfile -t win_dirs < <(out)
run winepath -u "${win_dirs[@]}" || { echo "check-installer: winepath does not run" >&2; exit 1; }
mapfile -t unix_dirs < <(out)
if [ ${#win_dirs[@]} -ne 5 ] || [ ${#unix_dirs[@]} -ne 5 ]; then
  echo "check-installer: cannot find the prefix's folders (cmd said: ${win_dirs[*]}; winepath said: ${unix_dirs[*]})" >&2
  exit 1
fi
localappdata_win=${win_dirs[0]} programfiles_win=${win_dirs[3]}
appdata=${unix_dirs[1]%/} programdata=${unix_dirs[2]%/}
localappdata=${unix_dirs[0]%/} programfiles=${unix_dirs[3]%/} temp=${unix_dirs[4]%/}
menu_tail="Microsoft/Windows/Start Menu/Programs"
# What the program keeps of a user: its settings. The uninstaller must leave them.
settings="$appdata/radiotool/radiotool.ini"

# reg query's values of the uninstall entry under HIVE into $work/values ("name|type|value" lines);
# fails when there is no entry.
query_entry() {
  run reg query "$1\\$key" || return 1
  out | sed -n 's/^    \([^ ]*\)    \(REG_[A-Z_]*\)    \(.*\)$/\1|\2|\3/p' >"$work/values"
}

expect_value() {
  local name=$1 type=$2 want=$3 line
  line=$(grep -m1 "^$name|" "$work/values")
  if [ -z "$line" ]; then
    fail "the uninstall entry has no $name"
  elif [ "$line" != "$name|$type|$want" ]; then
    fail "the uninstall entry's $name is '${line#*|}', not '$type|$want'"
  fi
}

# The installation of a mode: use MODE sets mode, hive, dir_win, dir, menu, the Start menu entries
# (name -> program) and the language the Windows programs run in.
declare -A entries
use() {
  mode=$1
  round="/$mode"
  entries=()
  if [ "$mode" = CurrentUser ]; then
    hive=HKCU dir_win="$localappdata_win\\Programs\\radiotool" dir="$localappdata/Programs/radiotool"
    menu="$appdata/$menu_tail"
    wine_env=(LC_ALL=C.UTF-8)
    entries=(["Radio Tool"]=radiotool.exe ["Radio Tool Demo"]=radiotool-demo.exe)
  else
    hive=HKLM dir_win="$programfiles_win\\radiotool" dir="$programfiles/radiotool"
    menu="$programdata/$menu_tail"
    wine_env=(LC_ALL=zh_CN.UTF-8 LOCPATH="$work/locale")
    entries=(["数传电台工具"]=radiotool.exe ["数传电台工具演示"]=radiotool-demo.exe)
  fi
}

# What an earlier, interrupted check left would let this one pass on old files.
remove_leftovers() {
  local name
  if [ -e "$dir" ] || query_entry "$hive"; then
    echo "check-installer: $round: removing an installation an earlier check left" >&2
    rm -rf "$dir"
    run reg delete "$hive\\$key" /f
  fi
  for name in "${!entries[@]}"; do rm -f "$menu/$name.lnk"; done
}

run_installer() {
  run "$setup" /S "/$mode" || fail "the installer ended with status $?: $(out)"
}

check_installed() {
  local f name size=0
  for f in "${files[@]}"; do
    cmp -s "$stage/$f" "$dir/$f" || fail "$dir_win\\$f is missing or not the one in $stage"
  done
  [ -f "$dir/Uninstall.exe" ] || fail "$dir_win\\Uninstall.exe is missing"

  for name in "${!entries[@]}"; do
    if [ ! -f "$menu/$name.lnk" ]; then
      fail "no Start menu entry '$name.lnk' in $menu (there: $(ls "$menu" | tr '\n' ','))"
    elif ! LC_ALL=C grep -a -F -q "$dir_win\\${entries[$name]}" "$menu/$name.lnk"; then
      fail "the Start menu entry '$name.lnk' does not start $dir_win\\${entries[$name]}"
    fi
  done

  if ! query_entry "$hive"; then
    fail "no uninstall entry $hive\\$key: $(out)"
  else
    for f in "${files[@]}" Uninstall.exe; do
      [ -f "$dir/$f" ] && size=$((size + $(stat -c %s "$dir/$f")))
    done
    expect_value DisplayName REG_SZ radiotool
    expect_value DisplayVersion REG_SZ "$version"
    expect_value Publisher REG_SZ "$publisher"
    expect_value UninstallString REG_SZ "\"$dir_win\\Uninstall.exe\""
    expect_value QuietUninstallString REG_SZ "\"$dir_win\\Uninstall.exe\" /S"
    expect_value InstallLocation REG_SZ "$dir_win"
    expect_value DisplayIcon REG_SZ "$dir_win\\Uninstall.exe"
    expect_value EstimatedSize REG_DWORD "$(printf '0x%x' $((size / 1024)))"
    expect_value NoModify REG_DWORD 0x1
    expect_value NoRepair REG_DWORD 0x1
  fi

  if run "$dir/radiotool-cli.exe" --version; then
    [ "$(out)" = "radiotool-cli $version" ] ||
      fail "the installed radiotool-cli.exe --version says '$(out)', not 'radiotool-cli $version'"
  else
    fail "the installed radiotool-cli.exe --version ended with status $?: $(out)"
  fi
}

run_uninstaller() {
  [ -f "$dir/Uninstall.exe" ] || return 0
  local before
  before=$(ls -d "$temp"/~nsu*.tmp 2>/dev/null)
  run "$dir/Uninstall.exe" /S || fail "the uninstaller ended with status $?: $(out)"
  # It returns at once and goes on from a copy in %TEMP%: the server ends when that copy has.
  wait_server
  # Windows removes that copy at its next start, which a prefix seldom has: it would pile up here.
  comm -13 <(echo "$before") <(ls -d "$temp"/~nsu*.tmp 2>/dev/null) | while read -r copy; do rm -rf "$copy"; done
}

# check_removed [USER_FILE]: USER_FILE, put into the folder before, must stay, and with it the folder.
check_removed() {
  local user_file=${1:-} f name
  for f in "${files[@]}" Uninstall.exe; do
    [ ! -e "$dir/$f" ] || fail "the uninstaller left $dir_win\\$f"
  done
  if [ -n "$user_file" ]; then
    [ -f "$dir/$user_file" ] || fail "the uninstaller removed $dir_win\\$user_file, which it did not install"
    rm -rf "$dir"
  else
    [ ! -e "$dir" ] || fail "the uninstaller left the folder $dir_win ($(ls -A "$dir" | tr '\n' ' '))"
  fi
  for name in "${!entries[@]}"; do
    [ ! -e "$menu/$name.lnk" ] || fail "the uninstaller left the Start menu entry '$name.lnk'"
  done
  query_entry "$hive" && fail "the uninstaller left the uninstall entry $hive\\$key"
  [ -f "$settings" ] || fail "the uninstaller removed the user's settings $settings"
}

use CurrentUser && remove_leftovers
use AllUsers && remove_leftovers
made_settings=0
if [ ! -e "$settings" ]; then
  mkdir -p "$(dirname "$settings")"
  printf '[check]\nkept=true\n' >"$settings"
  made_settings=1
fi
# Each round starts a server of its own, in its language.
wait_server

use CurrentUser
run_installer
check_installed
query_entry HKLM && fail "it made an uninstall entry under HKLM"
[ ! -e "$programfiles/radiotool" ] || fail "it installed into $programfiles_win"
wait_server

# All users beside the current user's installation; each uninstaller must take only its own.
use AllUsers
run_installer
check_installed
wait_server

use CurrentUser
run_uninstaller
check_removed
use AllUsers
round="/AllUsers, after /CurrentUser was uninstalled"
check_installed
wait_server

use AllUsers
[ ! -d "$dir" ] || echo "the user's" >"$dir/notes.txt"
run_uninstaller
check_removed notes.txt
wait_server

if [ "$made_settings" = 1 ]; then
  rm -f "$settings"
  rmdir "$(dirname "$settings")" 2>/dev/null
fi

if [ "$failed" -gt 0 ]; then
  echo "check-installer: $failed check(s) failed for $setup" >&2
  exit 1
fi
echo "check-installer: $(basename "$setup") installs and uninstalls for the current user and for all users"
