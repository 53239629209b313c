#!/usr/bin/env bash
# End-to-end test of the viewer: runs the real viewer in the test display, drives it with the
# keyboard (xdotool), and checks screenshots (import) and exit codes.
# Usage: e2e.sh SOURCE_DIR BUILD_DIR            tileview.exe under Wine (the target build, with
#                                               its Wine environment started)
#        e2e.sh --native SOURCE_DIR BUILD_DIR   the native tileview (a native build, with its
#                                               test display started by display-env.sh)
# Screenshots stay in BUILD_DIR/e2e for inspection.
set -u
native=no
if [ "${1:-}" = --native ]; then
  native=yes
  shift
fi
src=$1
build=$2
app=$build/app
if [ "$native" = yes ]; then
  viewer=$app/tileview
  checker=$build/tests/app/e2e_check
  runner=("$src/cmake/display-env.sh" run)
else
  viewer=$app/tileview.exe
  checker=$build/tests/app/e2e_check.exe
  runner=("$src/cmake/wine-run.sh")
fi
out=$build/e2e
rm -rf "$out"
mkdir -p "$out/run" "$out/no-textures"
cp "$app/texture1.bmp" "$app/texture2.bmp" "$out/run/"
# The keys and screenshots go to the build tree's private display, where the runner puts the
# viewer; never to the caller's own.
if [ ! -s "$build/xvfb.display" ]; then
  echo "no private display started for $build" >&2
  exit 1
fi
DISPLAY=":$(cat "$build/xvfb.display")"
export DISPLAY
unset WAYLAND_DISPLAY

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

viewer_pid=""
cleanup() {
  if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill "$viewer_pid" 2>/dev/null
  fi
}
trap cleanup EXIT

# Runs the checker in the folder with the textures; its output goes to ours.
check() { (cd "$out/run" && "${runner[@]}" "$build" "$checker" "$@"); }

start_viewer() {
  (cd "$1" && exec "${runner[@]}" "$build" "$viewer") &
  viewer_pid=$!
}

alive() { kill -0 "$viewer_pid" 2>/dev/null; }

# Polls for the viewer's window (up to 60 s). Keys go to the window under the pointer.
wait_window() {
  window=""
  for _ in $(seq 1 600); do
    window=$(xdotool search --name '^tileview$' 2>/dev/null | head -n 1)
    if [ -n "$window" ]; then
      return 0
    fi
    alive || return 1
    sleep 0.1
  done
  return 1
}

# Brightness 0..1 of the middle of the screen.
centre_brightness() {
  import -window root -crop 128x128+448+320 +repage -format '%[fx:mean]' info: 2>/dev/null
}

# Waits until the picture stops changing: two screenshots a moment apart alike (up to 30 s), so
# that the frames of a scroll still under way have all been drawn, however busy the machine.
wait_still() {
  import -window root -depth 8 "$out/still-a.ppm"
  for _ in $(seq 1 100); do
    sleep 0.3
    import -window root -depth 8 "$out/still-b.ppm"
    if [ "$(compare -metric AE "$out/still-a.ppm" "$out/still-b.ppm" null: 2>&1)" = 0 ]; then
      rm -f "$out/still-a.ppm" "$out/still-b.ppm"
      return 0
    fi
    mv "$out/still-b.ppm" "$out/still-a.ppm"
  done
  echo "the picture did not stop changing"
  return 1
}

# Polls until something is drawn in the middle of the screen (up to 60 s).
wait_drawn() {
  for _ in $(seq 1 300); do
    level=$(centre_brightness)
    if [ -n "$level" ] && awk -v l="$level" 'BEGIN { exit !(l > 0.05) }'; then
      wait_still # the first frame whole
      return
    fi
    alive || return 1
    sleep 0.2
  done
  return 1
}

shot() {
  import -window root -depth 8 "$out/$1.ppm" && convert "$out/$1.ppm" "$out/$1.png"
}

hold() {
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
  wait_still
}

# Sets code to the viewer's exit code, waiting up to 30 s; empty when it is still running.
wait_exit() {
  code=""
  for _ in $(seq 1 300); do
    if ! alive; then
      wait "$viewer_pid"
      code=$?
      return
    fi
    sleep 0.1
  done
}

# The shift of shot $2 against shot $1 must be along $3 (x or y): zero, or a positive multiple of 4.
expect_shift() {
  result=$(check shift "../$1.ppm" "../$2.ppm" 2>"$out/shift-$2.log")
  status=$?
  result=$(printf '%s' "$result" | tr -d '\r')
  cat "$out/shift-$2.log"
  read -r dx dy <<<"$result"
  dx=${dx:-?}
  dy=${dy:-?}
  echo "$2 shows the scene of $1 moved by ($dx, $dy)"
  if [ "$status" != 0 ]; then
    fail "$2 does not match $1 at any offset"
    return 1
  fi
  case "$3" in
  none) [ "$dx" = 0 ] && [ "$dy" = 0 ] ;;
  x) [ "$dy" = 0 ] && [ "$dx" -gt 0 ] && [ $((dx % 4)) = 0 ] ;;
  y) [ "$dx" = 0 ] && [ "$dy" -gt 0 ] && [ $((dy % 4)) = 0 ] ;;
  esac || {
    fail "$2: scroll ($dx, $dy) is not what the keys asked for ($3)"
    return 1
  }
  pass "$2: scroll by ($dx, $dy)"
}

# --- With the textures --------------------------------------------------------------------------
start_viewer "$out/run"
if ! wait_window || ! wait_drawn; then
  fail "no viewer window with a drawn frame"
  exit 1
fi
shot first
if check frame ../first.ppm 0 0; then pass "first frame shows the map at scroll (0, 0)"; else fail "first frame"; fi
if [ "$native" = no ]; then
  if check icon "$viewer"; then pass "the program carries its icon"; else fail "program icon"; fi
fi

hold Left 0.6
shot left
expect_shift first left none
hold Up 0.6
shot up
expect_shift first up none

hold Right 1.0
shot right
if expect_shift first right x; then
  scroll_x=$dx
  if check frame ../right.ppm "$scroll_x" 0; then pass "right: the map at ($scroll_x, 0)"; else fail "right: map"; fi
fi
hold Down 0.8
shot down
if expect_shift right down y && [ -n "${scroll_x:-}" ]; then
  if check frame ../down.ppm "$scroll_x" "$dy"; then pass "down: the map at ($scroll_x, $dy)"; else fail "down: map"; fi
fi

xdotool key shift+q
sleep 1
if alive; then pass "Q (with Shift) does not end the viewer"; else fail "Q ended the viewer"; fi
check close
sleep 1
if alive && [ -n "$(xdotool search --name '^tileview$' 2>/dev/null)" ]; then
  pass "the close request does not end the viewer"
else
  fail "the close request ended the viewer"
fi
shot after-close
expect_shift down after-close none

# Holding right and down takes the view to the map's bottom-right corner, where it stops: two
# shots taken a moment apart are then the same. The limits of the scroll position there are the
# last multiples of 4 at which the map still covers the screen's last pixel column and row.
limit_x=1852
limit_y=2112
xdotool keydown Right keydown Down
at_limit=no
previous=""
for step in $(seq 1 60); do
  sleep 1.5
  shot "limit-$step"
  if [ -n "$previous" ] && [ "$(compare -metric AE "$out/$previous.ppm" "$out/limit-$step.ppm" null: 2>&1)" = 0 ]; then
    at_limit=yes
    break
  fi
  previous="limit-$step"
done
xdotool keyup Right keyup Down
wait_still
shot limit
if [ "$at_limit" = yes ] && check frame ../limit.ppm "$limit_x" "$limit_y"; then
  pass "held right and down: the view stops with the map at ($limit_x, $limit_y), covering the whole screen"
else
  fail "the view at the map's bottom-right corner (stopped: $at_limit)"
fi

xdotool key q
wait_exit
if [ "$code" = 0 ]; then pass "q ends the viewer with exit code 0"; else fail "q: exit code '${code:-still running}'"; fi

# --- Without the textures ----------------------------------------------------------------------
start_viewer "$out/no-textures"
if wait_window && wait_drawn; then
  shot no-textures
  pass "runs without the texture files"
else
  fail "no drawn frame without the texture files"
fi
xdotool key q
wait_exit
if [ "$code" = 0 ]; then
  pass "q ends the viewer without textures with exit code 0"
else
  fail "q without textures: exit code '${code:-still running}'"
fi

echo "screenshots in $out"
if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
