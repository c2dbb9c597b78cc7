#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the manual's screenshots from radiotool-demo on a private Xvfb display, in both languages,
# into src/app/manual/images/. Needs a built build/radiotool-demo and xdotool, imagemagick and
# x11-utils (apt-get install xdotool imagemagick x11-utils). Run it after changing a window the
# manual shows, look at the pictures, and commit them.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=$PWD/build/radiotool-demo
out=$PWD/src/app/manual/images
mkdir -p "$out"

# Settings of the pictures' own, empty at each start: every window opens as it first does, and the
# user's settings are left alone.
config=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
demo_pid=
cleanup() {
  [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$config"
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

# Waits for a visible window with this exact title and prints its id.
window() {
  for _ in $(seq 100); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ]; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
  echo "no window '$1'" >&2
  exit 1
}
# The one visible window of the demo besides the given ones (a message box or a dialog).
other() {
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --pid "$demo_pid" 2>/dev/null); do
      case " $* " in *" $id "*) ;; *) echo "$id"; return ;; esac
    done
    sleep 0.1
  done
  echo "no further window" >&2
  exit 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }
shot() {  # window id, file: the window and whatever stands over it, as on the screen, framed
  local geo
  geo=$(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h "+" x "+" y}')
  import -window root -crop "$geo" +repage miff:- | convert - -bordercolor '#8a8a8a' -border 1 -strip "$2"
}

# lang, service (1: reveal the error-rate strip), then options of the demo; leaves the main window's id
# in $main.
start() {
  rm -rf "${config:?}"/*
  XDG_CONFIG_HOME=$config "$demo" "${@:3}" 2>/dev/null &
  demo_pid=$!
  local welcome
  welcome=$(window WELCOM)
  if [ "$1" = zh ] && [ "$2" = 0 ]; then shot "$welcome" "$out/language.png"; fi
  if [ "$1" = en ]; then click "$welcome" 55 96; fi
  xdotool key --window "$welcome" Return 2>/dev/null || true
  if [ "$1" = en ]; then main=$(window "TRANSCEIVER DEMO SOFTWARE \\(simulated radio\\)"); else main=$(window "数传电台演示软件（模拟电台）"); fi
  if [ "$2" = 1 ]; then  # the service gesture: the rightmost blank panel, then its neighbour
    xdotool mousemove --window "$main" 683 515 click 1 mousemove --window "$main" 639 515 click 1
  fi
  sleep 0.5
  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key alt+f
  sleep 0.3
  xdotool key r
  local box
  sleep 1
  box=$(other "$main" "$welcome")  # the progress window, then the message at the end
  for _ in $(seq 100); do
    box=$(other "$main" "$welcome")
    [ "$(xwininfo -id "$box" | awk '/Width:/{print $NF}')" != 322 ] && break
    sleep 0.1
  done
  sleep 0.3
  read_box=$box
}
dismiss() {  # presses the OK button at the bottom right of a message box
  local w h
  w=$(xwininfo -id "$1" | awk '/Width:/{print $NF}')
  h=$(xwininfo -id "$1" | awk '/Height:/{print $NF}')
  xdotool mousemove --window "$1" $((w - 50)) $((h - 22)) click 1 2>/dev/null || true
  sleep 0.3
}
stop() {
  kill -TERM "$demo_pid"
  wait "$demo_pid" || true
  demo_pid=
}

for lang in zh en; do
  start "$lang" 0
  shot "$main" "$out/read_$lang.png"
  dismiss "$read_box"
  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key alt+e
  sleep 0.3
  xdotool key o
  port=$(other "$main" "$(xdotool search --name WELCOM | head -1)")
  sleep 0.5
  shot "$port" "$out/port_$lang.png"
  stop

  start "$lang" 1
  dismiss "$read_box"
  click "$main" 207 423            # clear the send area
  click "$main" 480 390
  xdotool type --delay 20 "Hello 0123456789"
  click "$main" 90 552             # RECORD
  click "$main" 42 552             # ERR TEST
  sleep 12
  shot "$main" "$out/errtest_$lang.png"
  click "$main" 42 552
  stop

  # The link monitor during an error-rate test on a line that damages one byte in a hundred.
  start "$lang" 1 --line-errors 0.01
  dismiss "$read_box"
  click "$main" 207 423
  click "$main" 480 390
  xdotool type --delay 20 "Hello 0123456789"
  click "$main" 90 552
  click "$main" 42 552
  xdotool windowfocus "$main" 2>/dev/null || true
  xdotool key alt+e
  sleep 0.3
  xdotool key m
  if [ "$lang" = en ]; then monitor=$(window "Link monitor"); else monitor=$(window "链路监视"); fi
  sleep 60
  shot "$monitor" "$out/monitor_$lang.png"
  stop
done
ls -l "$out"
