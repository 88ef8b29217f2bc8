#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewer on a 1366 x 768 screen with a window manager that draws title
# bars (openbox): the whole window, title bar included, lies on the screen.
# Usage: small_screen_window.sh VIEWER [SCREENSHOT.png]
set -euo pipefail
[ -n "${ARDUNE_TRACE:-}" ] && set -x
viewer=$1
shot=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do # until openbox manages the screen
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
(cd "$work" && exec "$viewer") >"$work/viewer.log" 2>&1 &
pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --name "Ardune Telemetry Decoder" | head -1) || { cat "$work/viewer.log"; exit 1; }
sleep 2 # the window is placed again once its frame is known
info=$(xwininfo -id "$win") # the client window: its place on the screen and size
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
echo "frame: $((X - left)),$((Y - top)) to $((X + WIDTH + right)),$((Y + HEIGHT + bottom)); title bar $top px"
[ -n "$shot" ] && import -window root "$shot"
fail=0
[ "$top" -gt 0 ] || { echo "no title bar: the window manager did not decorate the window"; fail=1; }
[ $((Y - top)) -ge 0 ] || { echo "the title bar is above the top of the screen"; fail=1; }
[ $((X - left)) -ge 0 ] || { echo "the window is left of the screen"; fail=1; }
[ $((Y + HEIGHT + bottom)) -le 768 ] || { echo "the window reaches below the screen"; fail=1; }
[ $((X + WIDTH + right)) -le 1366 ] || { echo "the window reaches right of the screen"; fail=1; }
exit $fail
