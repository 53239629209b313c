#!/usr/bin/env bash
# Builds the viewer, tileview.exe, and runs it under Wine in the folder of its textures. With
# --native it builds and runs the native Linux viewer instead (build/native/app/tileview, drawing
# through the SDL OpenGL driver), the same way. Only the viewer is built here; ./test.sh builds
# the rest.
#
# With --web it builds the viewer's page (build/web/app/tileview.html with its .js and .wasm) and
# serves it on 127.0.0.1. With a display it prints the address to open in a browser and serves
# until stopped. Without one it opens the page in headless Chromium, driven over the DevTools
# protocol: it saves out/web-first-frame.png, holds the right and down arrows for a moment,
# saves out/web-scrolled.png, presses q and reports the program's exit code.
#
# With a display ($DISPLAY set) the viewer opens there, full screen: the arrow keys scroll the
# map, q ends it (Alt+Enter switches between full screen and a window).
#
# Without one it runs in a private Xvfb display with a window manager: it holds the right and
# down arrows for a moment, saves screenshots of the first frame and of the scrolled view into
# out/, presses q, and reports the exit code.
set -euo pipefail
cd "$(dirname "$0")"
native=no
if [ "${1:-}" = --native ]; then
  native=yes
fi
. cmake/packages.sh
if [ "${1:-}" = --web ]; then
  tileview_ensure_packages $tileview_web_packages
  tileview_build_tree web tileview
  if [ -n "${DISPLAY:-}" ]; then
    exec node cmake/browser.mjs serve build/web/app tileview.html
  fi
  mkdir -p out
  echo "No display: opening the viewer's page in headless Chromium."
  set +e
  node cmake/browser.mjs show build/web/app tileview.html out
  code=$?
  set -e
  if [ "$code" = 0 ]; then
    echo "Screenshots: out/web-first-frame.png (first frame), out/web-scrolled.png (after holding right and down)."
  fi
  exit "$code"
fi
tileview_ensure_packages

root=$PWD
if [ "$native" = yes ]; then
  tileview_build_tree native tileview
  app=$root/build/native/app
  viewer=$app/tileview
  name=tileview
else
  tileview_build_tree target tileview
  app=$root/build/target/app
  viewer=$app/tileview.exe
  name=tileview.exe
fi
# The viewer's own Wine prefix (and, without a display, its own private display), apart from the
# tests'.
env_dir=$root/build/run
mkdir -p "$env_dir"

# Runs the viewer in the current folder: directly on the caller's display, or (headless) on the
# private one.
headless=no
run_viewer() {
  if [ "$native" = yes ] && [ "$headless" = yes ]; then
    exec "$root/cmake/display-env.sh" run "$env_dir" "$viewer"
  elif [ "$native" = yes ]; then
    exec "$viewer"
  elif [ "$headless" = yes ]; then
    exec "$root/cmake/wine-run.sh" "$env_dir" "$viewer"
  fi
  TILEVIEW_OWN_DISPLAY=1 exec "$root/cmake/wine-run.sh" "$env_dir" "$viewer"
}

if [ -n "${DISPLAY:-}" ]; then
  cd "$app"
  run_viewer
fi

out=$root/out
mkdir -p "$out"
echo "No display: running the viewer in a private Xvfb display."
headless=yes
if [ "$native" = yes ]; then
  cmake/display-env.sh start "$env_dir"
else
  cmake/wine-env.sh start "$env_dir"
fi
viewer_pid=""
finish() {
  if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill "$viewer_pid" 2>/dev/null || true
  fi
  if [ "$native" = yes ]; then
    "$root/cmake/display-env.sh" stop "$env_dir"
  else
    "$root/cmake/wine-env.sh" stop "$env_dir"
  fi
}
trap finish EXIT
DISPLAY=":$(cat "$env_dir/xvfb.display")"
export DISPLAY

(cd "$app" && run_viewer) &
viewer_pid=$!

# Wait for the window, then for the first drawn frame (something in the middle of the screen).
shown=no
for _ in $(seq 1 600); do
  if [ -n "$(xdotool search --name '^tileview$' 2>/dev/null)" ]; then
    level=$(import -window root -crop 128x128+448+320 +repage -format '%[fx:mean]' info: 2>/dev/null || true)
    if [ -n "$level" ] && awk -v l="$level" 'BEGIN { exit !(l > 0.05) }'; then
      shown=yes
      break
    fi
  fi
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$shown" != yes ]; then
  echo "The viewer did not show a frame." >&2
  exit 1
fi
sleep 0.5
import -window root "$out/first-frame.png"

xdotool keydown Right keydown Down
sleep 1.5
xdotool keyup Right keyup Down
sleep 0.5
import -window root "$out/scrolled.png"

xdotool key q
code=""
for _ in $(seq 1 300); do
  if ! kill -0 "$viewer_pid" 2>/dev/null; then
    set +e
    wait "$viewer_pid"
    code=$?
    set -e
    break
  fi
  sleep 0.1
done
if [ -z "$code" ]; then
  echo "The viewer did not end after q." >&2
  exit 1
fi
viewer_pid=""
echo "$name ended with exit code $code."
echo "Screenshots: $out/first-frame.png (first frame), $out/scrolled.png (after holding right and down)."
exit "$code"
