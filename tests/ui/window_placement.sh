#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the viewer STARTS times (30 unless given) on one 1366 x 768 screen
# with openbox; after each start has been mapped and the window manager has
# settled, the whole window (title bar, status line, scroll bar) must lie on
# the screen. Any start that does not fails the test.
# Usage: window_placement.sh VIEWER [STARTS]
set -euo pipefail
[ -n "${ARDUNE_TRACE:-}" ] && set -x
viewer=$1
starts=${2:-30}
source "$(dirname "$0")/x_screen.sh"

start_screen
failed=0
for n in $(seq "$starts"); do
  (cd "$work" && exec "$viewer") >"$work/viewer.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=
  # Until mapped (a search fails while the last start's windows are being
  # destroyed): up to 60 s, since a start on a loaded machine once took
  # more than 20; a quick start waits no longer for it.
  for _ in $(seq 600); do
    win=$(xdotool search --onlyvisible --pid "$pid" --name "Ardune Telemetry Decoder" 2>/dev/null | head -1) || true
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "start $n: no window"; cat "$work/viewer.log"; exit 1; }
  sleep 1 # mapped; the window manager's and the viewer's moves are done by then
  read -r left top right bottom title < <(frame_of "$win")
  if ! why=$(check_frame "$left" "$top" "$right" "$bottom" "$title"); then
    echo "start $n: frame $left,$top to $right,$bottom: $why"
    failed=$((failed + 1))
  fi
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
echo "$((starts - failed)) of $starts starts placed wholly on the screen"
[ "$failed" -eq 0 ]
