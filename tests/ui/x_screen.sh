# SPDX-License-Identifier: MIT
# Sourced by the window scripts: a 1366 x 768 X screen of our own with a
# window manager that draws title bars (openbox), and the frame of a window.
# Sourcing it makes `work`, a scratch folder removed on exit, and `pids`, the
# processes killed on exit (the screen's and any the caller adds).

work=$(mktemp -d)
# The viewers started here keep their settings and mission archive in the
# scratch folder, never in the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb and openbox and exports DISPLAY.
start_screen() {
  # Xvfb picks a free display number and writes it to fd 3.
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
}

# Prints "left top right bottom title" of WIN's frame on the screen (the
# client window's place grown by the frame extents) and the title bar's height.
# On a busy machine the window manager may frame a mapped window only later:
# the extents are waited for (30 s: a CI machine at a load of 8 took more
# than 10), and a window never framed has none.
frame_of() {
  local info x y w h extents left=0 right=0 top=0 bottom=0
  for _ in $(seq 300); do
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || extents=
    [[ $extents == *=* ]] && break
    sleep 0.1
  done
  [[ $extents == *=* ]] && read -r left right top bottom < <(sed 's/.*= //; s/,//g' <<<"$extents")
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/^ *Width: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  echo "$((x - left)) $((y - top)) $((x + w + right)) $((y + h + bottom)) ${top:-0}"
}

# Fails, saying why, unless the frame "left top right bottom title" lies
# wholly on the 1366 x 768 screen with a title bar.
check_frame() {
  local l=$1 t=$2 r=$3 b=$4 title=$5 fail=0
  [ "$title" -gt 0 ] || { echo "no title bar: the window manager did not decorate the window"; fail=1; }
  [ "$t" -ge 0 ] || { echo "the title bar is above the top of the screen"; fail=1; }
  [ "$l" -ge 0 ] || { echo "the window is left of the screen"; fail=1; }
  [ "$b" -le 768 ] || { echo "the window reaches below the screen (status line, scroll bar)"; fail=1; }
  [ "$r" -le 1366 ] || { echo "the window reaches right of the screen"; fail=1; }
  return $fail
}
