#!/usr/bin/env bash
# Times the viewer: start-up to the first frame, and the intervals between frames while the view
# scrolls (the right and down arrows held with xdotool), with their median and 95th percentile.
# The source of the viewer timing figures in docs/benchmarks.md. Not a test.
#
# Both builds of the viewer are timed by one method. The script builds viewer_timing, the viewer
# made from its own sources with its frames timed (bench/viewer_timing_gl.cpp wraps the
# platform's OpenGL driver and records them, bench/frame_log.{h,cpp} writes the frame log), runs
# it --runs times in a private Xvfb display with a window manager and reads the logs:
#   - the Windows build: the 32-bit viewer_timing.exe under Wine (the Win32 OpenGL driver);
#   - the native build (--native): the x86-64 viewer_timing on the SDL OpenGL driver, from a
#     native build without sanitizers.
# Each build has a build_* and a run_* function; everything after the run (frame_stats, report,
# the table) is shared.
#
# Usage: bench/viewer_timing.sh [--native | --both] [--rev COMMIT] [--runs N] [--seconds S]
#   (no mode)     the Windows build under Wine
#   --native      the native build
#   --both        the Windows build, then the native build right after it, in one table
#   --rev COMMIT  time the viewer of that commit (its sources, with this tree's bench/ laid over
#                 them) instead of the working tree; e.g. --rev 0989cbd for the retrace wait
#                 that slept a whole period after each call (Windows build; the native build
#                 needs a commit that has the SDL drivers)
#   --runs N      runs of the viewer (default 3)
#   --seconds S   how long each run scrolls (default 5; the view reaches the map's edge after
#                 about 7.5 s at 60 frames a second)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

rev=""
runs=3
seconds=5
builds="windows"
while [ $# -gt 0 ]; do
  case "$1" in
  --native) builds="native"; shift ;;
  --both) builds="windows native"; shift ;;
  --rev) rev=$2; shift 2 ;;
  --runs) runs=$2; shift 2 ;;
  --seconds) seconds=$2; shift 2 ;;
  *) echo "usage: $0 [--native | --both] [--rev COMMIT] [--runs N] [--seconds S]" >&2; exit 2 ;;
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

# load: the load averages over 1, 5 and 15 minutes.
load() {
  cut -d' ' -f1-3 /proc/loadavg
}

# report LABEL OUT_DIR: the figures of all runs whose logs lie in OUT_DIR; the table row goes to
# OUT_DIR/table_row.md.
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
  echo "  load average (1, 5, 15 min) before: $(cat "$out/load_before"); after: $(cat "$out/load_after")"
  echo "  start-up to first frame (ms): each run $(tr '\n' ' ' <"$out/startup_ms")- median $(percentile "$out/startup_ms" 50)"
  echo "  frame interval while scrolling (ms), $frames intervals: median $(percentile "$out/intervals" 50)," \
    "95th percentile $(percentile "$out/intervals" 95); the period is $period ms"
  echo "  work per frame while scrolling (drawing and presenting, ms): median $(percentile "$out/work" 50)," \
    "95th percentile $(percentile "$out/work" 95)"
  echo "  frame interval where the frame and the one before worked less than a period (ms), $light intervals:" \
    "median $(percentile "$out/light" 50), 95th percentile $(percentile "$out/light" 95)"
  echo "| $label | $(percentile "$out/startup_ms" 50) | $frames | $(percentile "$out/intervals" 50) |" \
    "$(percentile "$out/intervals" 95) | $(percentile "$out/work" 50) | $light | $(percentile "$out/light" 50) |" \
    "$(percentile "$out/light" 95) | $period |" >"$out/table_row.md"
}

# table OUT_DIR...: one table of the rows of these builds.
table() {
  echo
  echo "| Viewer | Start-up, ms | Intervals | Median, ms | 95th pct., ms | Work median, ms | Light intervals | Light median, ms | Light 95th pct., ms | Period, ms |"
  echo "|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
  local out
  for out in "$@"; do
    cat "$out/table_row.md"
  done
}

# run_viewer DIR NAME COMMAND...: one run of a timed viewer in DIR, whose window is called NAME,
# on the display in DISPLAY; leaves the frame log in DIR/frame_log.txt and the launch time
# (microseconds since 1970) in DIR/launch_us.
viewer_pid=""
run_viewer() {
  local dir=$1 name=$2
  shift 2
  mkdir -p "$dir"
  cp "$src/app/data/texture1.bmp" "$src/app/data/texture2.bmp" "$dir/"
  date +%s%6N >"$dir/launch_us"
  (cd "$dir" && TILEVIEW_FRAME_LOG=frame_log.txt exec "$@") >/dev/null 2>&1 &
  viewer_pid=$!
  # Keys reach the window only once it shows (the window is hidden for a moment while the
  # display mode is set): wait for the window, then for the map in the middle of the screen.
  local shown=no
  for _ in $(seq 1 600); do
    if [ -n "$(xdotool search --name "^$name\$" 2>/dev/null)" ]; then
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

# --- The sources -----------------------------------------------------------------------------

if [ -n "$rev" ]; then
  work=$root/build/viewer-timing-$rev
  src=$work/src
  rm -rf "$src"
  mkdir -p "$src"
  git archive "$rev" | tar -x -C "$src"
  cp bench/viewer_timing*.cpp bench/viewer_timing.h bench/frame_log.h bench/frame_log.cpp bench/CMakeLists.txt \
    "$src/bench/"
  of="at $rev"
else
  work=$root/build/viewer-timing
  src=$root
  of="of the working tree"
fi

# --- The Windows viewer under Wine ------------------------------------------------------------

build_windows() {
  local build=$work/build
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-i686-mingw.cmake" -DTILEVIEW_BENCHMARKS=ON >/dev/null
  fi
  cmake --build "$build" -j 2 --target viewer_timing
}
start_windows() { "$root/cmake/wine-env.sh" start "$1" >/dev/null; }
stop_windows() { "$root/cmake/wine-env.sh" stop "$1"; }
# The launch counts from the start of Wine with the program (the Wine server already runs).
run_windows() { run_viewer "$1" viewer_timing "$root/cmake/wine-run.sh" "$2" "$work/build/bench/viewer_timing.exe"; }
label_windows="Windows build under Wine (32-bit), viewer $of"

# --- The native viewer ------------------------------------------------------------------------

# A native build without sanitizers, optimised like the native tileview of build/native.
build_native() {
  local build=$work/build-native
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEVIEW_SANITIZE=OFF \
      -DTILEVIEW_BENCHMARKS=ON >/dev/null
  fi
  cmake --build "$build" -j 2 --target viewer_timing
}
start_native() { "$root/cmake/display-env.sh" start "$1"; }
stop_native() { "$root/cmake/display-env.sh" stop "$1"; }
run_native() { run_viewer "$1" viewer_timing "$root/cmake/display-env.sh" run "$2" "$work/build-native/bench/viewer_timing"; }
label_native="native build (x86-64, SDL), viewer $of"

# --- The runs -----------------------------------------------------------------------------------

for build in $builds; do
  "build_$build"
done

running_env=""
running_build=""
finish() {
  if [ -n "$viewer_pid" ] && kill -0 "$viewer_pid" 2>/dev/null; then
    kill "$viewer_pid" 2>/dev/null || true
  fi
  if [ -n "$running_env" ]; then
    "stop_$running_build" "$running_env"
  fi
}
trap finish EXIT

outs=()
for build in $builds; do
  env_dir=$work/env-$build
  out=$work/runs-$build
  rm -rf "$out"
  mkdir -p "$out" "$env_dir"
  running_build=$build
  running_env=$env_dir
  "start_$build" "$env_dir"
  DISPLAY=":$(cat "$env_dir/xvfb.display")"
  export DISPLAY
  load >"$out/load_before"
  : >"$out/startup"
  for run in $(seq 1 "$runs"); do
    "run_$build" "$out/run$run" "$env_dir"
    frame_stats "$out/run$run/frame_log.txt" "$(cat "$out/run$run/launch_us")" >>"$out/startup"
  done
  load >"$out/load_after"
  "stop_$build" "$env_dir"
  running_env=""
  label_var=label_$build
  report "${!label_var}" "$out"
  outs+=("$out")
done
table "${outs[@]}"
