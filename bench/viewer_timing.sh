#!/usr/bin/env bash
# Times the viewer: start-up to the first frame, and the intervals between frames while the view
# scrolls (the right and down arrows held with xdotool), with their median and 95th percentile.
# The source of the viewer timing figures in docs/benchmarks.md. Not a test.
#
# The Windows viewer is timed under Wine in a private Xvfb display. The script builds
# viewer_timing, the 32-bit viewer made from its own sources with its frames timed
# (bench/viewer_timing_gl.cpp records them, bench/frame_log.{h,cpp} writes the frame log), runs
# it --runs times and reads the logs. Everything after the run is the same for any build of the
# viewer that writes the frame log of bench/frame_log.h: another platform adds a build_* and a
# run_* function and a mode that selects them, and shares frame_stats and report.
#
# Usage: bench/viewer_timing.sh [--rev COMMIT] [--runs N] [--seconds S]
#   --rev COMMIT  time the viewer of that commit (its sources, with this tree's bench/ laid over
#                 them) instead of the working tree; e.g. --rev 0989cbd for the retrace wait
#                 that slept a whole period after each call
#   --runs N      runs of the viewer (default 3)
#   --seconds S   how long each run scrolls (default 5; the view reaches the map's edge after
#                 about 7.5 s at 60 frames a second)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

rev=""
runs=3
seconds=5
while [ $# -gt 0 ]; do
  case "$1" in
  --rev) rev=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  *) echo "usage: $0 [--rev COMMIT] [--runs N] [--seconds S]" >&2; exit 2 ;;
  esac
done

. cmake/packages.sh
tileview_ensure_packages

# --- Statistics of frame logs (platform-neutral) ---------------------------------------------

# frame_stats LOG LAUNCH_US: one line "startup_ms refresh_rate" for the run; the frame intervals
# (ms) while scrolling go to LOG.intervals and the work times (ms) of those frames to LOG.work.
# An interval counts when both of its frames scrolled. The intervals of frames that worked less
# than a period, after a frame that did too, also go to LOG.light: the frames that a retrace
# wait should hold to the refresh rate.
frame_stats() {
  local log=$1 launch_us=$2
  : >"$log.intervals"
  : >"$log.work"
  : >"$log.light"
  awk -v launch="$launch_us" -v intervals="$log.intervals" -v work="$log.work" -v light="$log.light" '
    { sub(/\r$/, "") }
    $1 == "refresh_rate" { rate = $2; period = rate > 0 ? 1000000 / rate : 16000; next }
    $1 == "first_frame_unix_us" { first = $2; next }
    /^#/ { next }
    NF == 4 {
      if (have && $4 == 1 && last_scrolled == 1) {
        printf "%.3f\n", ($1 - last_end) / 1000 > intervals
        printf "%.3f\n", $3 / 1000 > work
        if ($3 < period && last_work < period) printf "%.3f\n", ($1 - last_end) / 1000 > light
      }
      last_end = $1; last_scrolled = $4; last_work = $3; have = 1
    }
    END { printf "%.0f %d\n", (first - launch) / 1000, rate }
  ' "$log"
}

# percentile FILE P: the P-th percentile (nearest rank) of the numbers in FILE.
percentile() {
  sort -n "$1" | awk -v p="$2" '{ v[NR] = $1 } END {
    if (NR == 0) { print "-"; exit }
    r = int(p / 100 * NR); if (r < p / 100 * NR) r++; if (r < 1) r = 1
    printf "%.1f\n", v[r] }'
}

# report LABEL OUT_DIR: the figures of all runs whose logs lie in OUT_DIR.
report() {
  local label=$1 out=$2
  cat "$out"/run*/frame_log.txt.intervals >"$out/intervals"
  cat "$out"/run*/frame_log.txt.work >"$out/work"
  cat "$out"/run*/frame_log.txt.light >"$out/light"
  local frames light period rate
  frames=$(wc -l <"$out/intervals")
  light=$(wc -l <"$out/light")
  rate=$(cut -d' ' -f2 "$out/startup" | sort -u | tr '\n' ' ')
  period=$(awk -v r="${rate%% *}" 'BEGIN { printf "%.1f", (r > 0 ? 1000 / r : 16) }')
  cut -d' ' -f1 "$out/startup" >"$out/startup_ms"
  echo
  echo "$label: $runs runs of $seconds s scrolling; refresh rate stored by the driver: ${rate}(0 = unknown)"
  echo "  start-up to first frame (ms): each run $(tr '\n' ' ' <"$out/startup_ms")- median $(percentile "$out/startup_ms" 50)"
  echo "  frame interval while scrolling (ms), $frames intervals: median $(percentile "$out/intervals" 50)," \
    "95th percentile $(percentile "$out/intervals" 95); the period is $period ms"
  echo "  work per frame while scrolling (drawing and presenting, ms): median $(percentile "$out/work" 50)," \
    "95th percentile $(percentile "$out/work" 95)"
  echo "  frame interval where the frame and the one before worked less than a period (ms), $light intervals:" \
    "median $(percentile "$out/light" 50), 95th percentile $(percentile "$out/light" 95)"
  echo
  echo "| Viewer | Start-up, ms | Intervals | Median, ms | 95th pct., ms | Work median, ms | Light intervals | Light median, ms | Light 95th pct., ms | Period, ms |"
  echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
  echo "| $label | $(percentile "$out/startup_ms" 50) | $frames | $(percentile "$out/intervals" 50) |" \
    "$(percentile "$out/intervals" 95) | $(percentile "$out/work" 50) | $light | $(percentile "$out/light" 50) |" \
    "$(percentile "$out/light" 95) | $period |" | tee "$out/table_row.md"
}

# --- The Windows viewer under Wine ------------------------------------------------------------

if [ -n "$rev" ]; then
  work=$root/build/viewer-timing-$rev
  src=$work/src
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$rev" | tar -x -C "$src"
  cp bench/viewer_timing_gl.cpp bench/frame_log.h bench/frame_log.cpp bench/CMakeLists.txt "$src/bench/"
  label="viewer at $rev"
else
  work=$root/build/viewer-timing
  src=$root
  label="viewer of the working tree"
fi
build=$work/build
env_dir=$work/env
out=$work/runs
mkdir -p "$build" "$env_dir"
rm -rf "$out"
mkdir -p "$out"

build_windows_viewer() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-i686-mingw.cmake" -DTILEVIEW_BENCHMARKS=ON >/dev/null
  fi
  cmake --build "$build" -j 2 --target viewer_timing
}

viewer_pid=""
finish() {
  if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill "$viewer_pid" 2>/dev/null || true
  fi
  "$root/cmake/wine-env.sh" stop "$env_dir"
}

# run_windows_viewer DIR: one run in DIR; leaves the frame log in DIR/frame_log.txt and the
# launch time (microseconds since 1970) in DIR/launch_us.
run_windows_viewer() {
  local dir=$1
  mkdir -p "$dir"
  cp "$src/app/data/texture1.bmp" "$src/app/data/texture2.bmp" "$dir/"
  date +%s%6N >"$dir/launch_us"
  (cd "$dir" && TILEVIEW_FRAME_LOG=frame_log.txt exec "$root/cmake/wine-run.sh" "$env_dir" \
    "$build/bench/viewer_timing.exe") >/dev/null 2>&1 &
  viewer_pid=$!
  # Keys reach the window only once it shows (the window is hidden for a moment while the
  # display mode is set): wait for the window, then for the map in the middle of the screen.
  local shown=no
  for _ in $(seq 1 600); do
    if [ -n "$(xdotool search --name '^viewer_timing$' 2>/dev/null)" ]; then
      local level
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
    return 1
  fi
  sleep 0.5
  xdotool keydown Right keydown Down
  sleep "$seconds"
  xdotool keyup Right keyup Down
  sleep 0.3
  local tries
  for tries in 1 2 3; do
    xdotool key q
    for _ in $(seq 1 50); do
      kill -0 "$viewer_pid" 2>/dev/null || break 2
      sleep 0.1
    done
  done
  if kill -0 "$viewer_pid" 2>/dev/null; then
    echo "The viewer did not end after q." >&2
    return 1
  fi
  wait "$viewer_pid" || true
  viewer_pid=""
  if [ ! -s "$dir/frame_log.txt" ]; then
    echo "The viewer wrote no frame log." >&2
    return 1
  fi
}

build_windows_viewer
trap finish EXIT
"$root/cmake/wine-env.sh" start "$env_dir" >/dev/null
DISPLAY=":$(cat "$env_dir/xvfb.display")"
export DISPLAY
: >"$out/startup"
for run in $(seq 1 "$runs"); do
  run_windows_viewer "$out/run$run"
  frame_stats "$out/run$run/frame_log.txt" "$(cat "$out/run$run/launch_us")" >>"$out/startup"
done
report "$label" "$out"
