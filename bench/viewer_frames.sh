#!/usr/bin/env bash
# Measures the viewer in a private Xvfb display with a window manager: the time from its start to
# its first drawn frame, and the intervals between frames while the right arrow is held
# (scrolling). Frames are seen from outside the program, as changes of the screen's contents
# (bench/frame_watch.cpp, X Damage), so the Windows build under Wine and the native build are
# timed the same way.
# Usage: bench/viewer_frames.sh [--native] [RUNS]
# Without --native: tileview.exe under Wine (the target build); with it: the native viewer
# (build/native). Prints one table row per build and writes it to build/bench-frames/.
# Timestamps are wall-clock milliseconds (date +%s%3N).
set -euo pipefail
cd "$(dirname "$0")/.."
native=no
if [ "${1:-}" = --native ]; then
  native=yes
  shift
fi
runs=${1:-3}
. cmake/packages.sh
tileview_ensure_packages libxdamage-dev
root=$PWD
work=$root/build/bench-frames
mkdir -p "$work"
c++ -O2 -std=c++20 -Wall -Wextra bench/frame_watch.cpp -lXdamage -lX11 -o "$work/frame_watch"

if [ "$native" = yes ]; then
  tileview_build_tree native tileview
  app=$root/build/native/app
  label="native (x86-64, SDL OpenGL driver, Mesa llvmpipe)"
  env_dir=$work/native-env
else
  tileview_build_tree target tileview
  app=$root/build/target/app
  label="Windows build under Wine (32-bit, OpenGL driver, Mesa llvmpipe)"
  env_dir=$work/wine-env
fi
mkdir -p "$env_dir"
viewer_pid=""
watch_pid=""
finish() {
  for pid in $viewer_pid $watch_pid; do
    kill "$pid" 2>/dev/null || true
  done
  if [ "$native" = yes ]; then
    "$root/cmake/display-env.sh" stop "$env_dir"
  else
    "$root/cmake/wine-env.sh" stop "$env_dir"
  fi
}
trap finish EXIT
if [ "$native" = yes ]; then
  cmake/display-env.sh start "$env_dir"
else
  cmake/wine-env.sh start "$env_dir" >/dev/null
fi
DISPLAY=":$(cat "$env_dir/xvfb.display")"
export DISPLAY

now() { date +%s%3N; }
starts=""
intervals_file=$work/intervals.txt
: >"$intervals_file"
for run in $(seq 1 "$runs"); do
  log=$work/frames-$run.txt
  "$work/frame_watch" 40 >"$log" &
  watch_pid=$!
  sleep 0.5
  launch=$(now)
  if [ "$native" = yes ]; then
    (cd "$app" && exec "$root/cmake/display-env.sh" run "$env_dir" ./tileview) &
  else
    (cd "$app" && exec "$root/cmake/wine-run.sh" "$env_dir" ./tileview.exe) &
  fi
  viewer_pid=$!
  # The first frame that shows something in the middle of the screen.
  first=""
  for _ in $(seq 1 600); do
    first=$(awk '$1 == "frame" && $3 == 1 { print $2; exit }' "$log")
    [ -n "$first" ] && break
    sleep 0.1
  done
  [ -n "$first" ] || { echo "run $run: no frame" >&2; exit 1; }
  starts="$starts $((first - launch))"
  sleep 1
  down=$(now)
  xdotool keydown Right
  sleep 3
  xdotool keyup Right
  up=$(now)
  sleep 0.3
  xdotool key q
  for _ in $(seq 1 100); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$viewer_pid" || true
  viewer_pid=""
  kill "$watch_pid" 2>/dev/null || true
  wait "$watch_pid" 2>/dev/null || true
  watch_pid=""
  # Intervals between frames while the key was held (the first 200 ms left out: the key's way in).
  awk -v from=$((down + 200)) -v to="$up" '$1 == "frame" && $2 >= from && $2 <= to {
      if (last) print $2 - last; last = $2 }' "$log" >>"$intervals_file"
done

start=$(echo "$starts" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ s[NR] = $1 } END { print s[int((NR + 1) / 2)] }')
row=$(sort -n "$intervals_file" | awk -v label="$label" -v runs="$runs" -v start="$start" '
  { iv[NR] = $1; sum += $1 }
  END {
    mean = sum / NR
    printf "| %s | %d | %d | %.1f | %d | %d | %.1f |\n", label, runs, start, mean, iv[int((NR + 1) / 2)],
      iv[int(NR * 0.95 + 0.5)], 1000 / mean
  }')
echo "| Build | Runs | Start-up to first frame, ms (median) | Frame interval mean, ms | median | 95th percentile | Frames per second |"
echo "|---|--:|--:|--:|--:|--:|--:|"
echo "$row"
echo "$row" >"$work/$([ "$native" = yes ] && echo native || echo wine).md"
