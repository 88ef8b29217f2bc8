#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The viewer on a 1366 x 768 screen with a window manager that draws title
# bars (openbox): the whole window, title bar included, lies on the screen.
# Usage: small_screen_window.sh VIEWER [SCREENSHOT.png]
set -euo pipefail
[ -n "${ARDUNE_TRACE:-}" ] && set -x
viewer=$1
shot=${2:-}
source "$(dirname "$0")/x_screen.sh"

start_screen
(cd "$work" && exec "$viewer") >"$work/viewer.log" 2>&1 &
pids+=($!)
win=$(timeout 20 xdotool search --sync --onlyvisible --name "Ardune Telemetry Decoder" | head -1) || { cat "$work/viewer.log"; exit 1; }
sleep 2 # the window is placed again once its frame is known
read -r left top right bottom title < <(frame_of "$win")
echo "frame: $left,$top to $right,$bottom; title bar $title px"
[ -n "$shot" ] && import -window root "$shot"
check_frame "$left" "$top" "$right" "$bottom" "$title"
