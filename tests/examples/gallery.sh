#!/usr/bin/env bash
# The examples' gallery, and what they show through every display driver.
#
# Runs every example built for the gallery (tests/examples/CMakeLists.txt: the example's own code,
# stopped at fixed frames with its visible page written out) with fixed input: keys and mouse
# moves sent to its window (xdotool) only while it stands at a stop, so that every run draws the
# same pictures. At each stop the checker (gallery_check) reads the window's pixels back from the
# X display and compares them, pixel for pixel, with the page converted exactly (palette lookup,
# 5-6-5 fields widened), at the precision the display keeps. Each example ends on q, Esc or its
# close box (after a question, for the paint program), and must end with exit code 0.
#
#   tests/examples/gallery.sh            the gallery and the conformance table: each example in
#                                        the native build (driver SDL) and in the Windows build
#                                        under Wine (GDI and DirectX), in a window on displays of
#                                        24 and 16 bits, and full screen on displays of the modes'
#                                        sizes (the only sizes the test displays offer)
#   tests/examples/gallery.sh --quick    the gallery alone: each example in a window of a 24-bit
#                                        display, natively and under Wine with DirectX (the
#                                        Windows build's first choice)
#   tests/examples/gallery.sh --update   as --quick, and the native screenshots become the
#                                        committed pictures of docs/gallery/ (with names of
#                                        examples, only theirs)
# Names of examples after these (plasma paint sprites shapes text slideshow) run only those.
#
# The screenshots of the two gallery runs (build/gallery/shots/native/, .../windows/) must look
# like the committed ones (docs/gallery/*.png: the same pictures, up to a few pixels of rounding
# between the builds); the committed files are never written except with --update. The table
# of modes, drivers and display depths goes to build/gallery/conformance.md. Each run's files
# (the written pages, the screenshots, the program's output) stay in build/gallery/runs/.
# Builds what it needs of build/native and build/target first. Exits non-zero on any failure.
set -u
cd "$(dirname "$0")/../.."
root=$PWD
mode=full
case "${1:-}" in
--quick) mode=quick && shift ;;
--update) mode=update && shift ;;
-*)
  echo "usage: $0 [--quick | --update] [EXAMPLE...]" >&2
  exit 2
  ;;
esac
only=" $* "

. cmake/packages.sh
tileview_build_tree native gallery >/dev/null || exit 1
tileview_build_tree target gallery >/dev/null || exit 1

out=$root/build/gallery
native_bin=$root/build/native/tests/examples
windows_bin=$root/build/target/tests/examples
checker=$native_bin/gallery_check
rm -rf "$out/runs" "$out/shots" "$out/results.txt" "$out/conformance.md"
mkdir -p "$out/runs" "$out/shots/native" "$out/shots/windows"
# One Wine prefix for every display of the run, kept between runs (making one takes a while).
prefix=$out/wineprefix
mkdir -p "$prefix"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- One run of one example ----------------------------------------------------------------------
# Set by run_example: the display folder, the build, the driver, full screen or not, the run's
# folder, the title of the example's window, the program's pid, the current stop and the picture's
# place on the screen.
display_dir=""
display_size=""
build=""
driver=""
full=0
run_dir=""
title=""
pid=""
stop=1
origin_x=0
origin_y=0
gallery_run=no
settle=0.4
shopt -s nullglob

alive() { [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; }

# Waits for the example to stand at the current stop (up to 90 s), then judges its window.
# Usage: at_stop [GALLERY_NAME]  (a name: this picture is the gallery's NAME.png)
at_stop() {
  ready=$run_dir/stop-$stop.ready
  for _ in $(seq 1 900); do
    [ -f "$ready" ] && break
    alive || break
    sleep 0.1
  done
  if [ ! -f "$ready" ]; then
    fail "$label: no stop $stop"
    return 1
  fi
  if [ "$full" = 1 ] && ! mode_fits_display; then
    # A mode larger than the display cannot go full screen there; the window runs judge it.
    echo "  $label stop $stop: $(mode_label) is larger than the display, not judged full screen"
    echo "$driver|full|$display_depth|$(mode_label)|skip" >>"$out/results.txt"
    return 0
  fi
  report=$("$checker" shot "$run_dir/stop-$stop.shot" "$title" "$run_dir/shown-$stop.ppm" 20 2>&1)
  status=$?
  echo "  $label stop $stop: $report"
  # "DRIVER W x H (D bits, window|full screen[, double scan]) at X,Y: N of M pixels differ in the top R-G-B bits"
  placed=$(printf '%s' "$report" | sed -n 's/.* at \([0-9]*\),\([0-9]*\): .*/\1 \2/p')
  if [ -n "$placed" ]; then
    read -r origin_x origin_y <<<"$placed"
  fi
  shown_full=$(printf '%s' "$report" | grep -c 'full screen')
  if [ "$full" = 1 ] && [ "$shown_full" = 0 ] && printf '%s' "$report" | grep -q ' at '; then
    # The display offers no mode of this size: the driver rightly fell back to a window, which the
    # window runs judge.
    echo "$driver|full|$display_depth|$(mode_label)|skip" >>"$out/results.txt"
  elif [ "$status" = 0 ]; then
    echo "$driver|$([ "$full" = 1 ] && echo full || echo window)|$display_depth|$(mode_label)|ok $(bits_of "$report")" >>"$out/results.txt"
  else
    fail "$label stop $stop: the window does not show the page"
    echo "$driver|$([ "$full" = 1 ] && echo full || echo window)|$display_depth|$(mode_label)|DIFFERS" >>"$out/results.txt"
  fi
  if [ -n "${1:-}" ] && [ "$gallery_run" = yes ] && [ -f "$run_dir/shown-$stop.ppm" ]; then
    width=$(head -c 20 "$run_dir/shown-$stop.ppm" | sed -n 2p | cut -d ' ' -f 1)
    scale=100%
    [ "${width:-0}" -gt 320 ] && scale=50%
    convert "$run_dir/shown-$stop.ppm" -scale "$scale" -strip -define png:exclude-chunks=date,time \
      "$out/shots/$build/$1.png"
  fi
  return 0
}

# The mode of the last report, as the table's row: "mode 13: 320 x 200, 8 bits" or "320 x 240, 32 bits".
mode_label() {
  header=$(od -A n -t d4 -j 8 -N 32 "$run_dir/stop-$stop.shot" | tr -s ' \n' ' ')
  read -r w h d rr _ number _ <<<"$header"
  name="$w x $((h * rr)), $d bits"
  [ "$rr" -gt 1 ] && name="$w x $h doubled, $d bits"
  if [ "$number" -gt 0 ]; then echo "mode $number: $name"; else echo "$name"; fi
}
# Whether the mode of the current stop fits on the display (its double-scanned rows counted).
mode_fits_display() {
  read -r w h _ rr _ <<<"$(od -A n -t d4 -j 8 -N 16 "$run_dir/stop-$stop.shot" | tr -s ' \n' ' ')"
  [ "$w" -le "${display_size%x*}" ] && [ $((h * rr)) -le "${display_size#*x}" ]
}
bits_of() { printf '%s' "$1" | sed -n 's/.* top \([0-9]*-[0-9]*-[0-9]*\) bits.*/\1/p'; }

# Input while the example stands at a stop; it sees it once it goes on.
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 60 "$1"; }
mouse() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)); }
press() { xdotool mousedown 1; }
release() { xdotool mouseup 1; }
# Lets the example go on for N frames, to the next stop.
go() {
  sleep "$settle"
  echo "$1" >"$run_dir/go-$stop.tmp" && mv "$run_dir/go-$stop.tmp" "$run_dir/go-$stop"
  stop=$((stop + 1))
}
# Lets the example run on without stops and ends it with a key (q, Escape) or its close box
# ("close", then optionally keys that answer a question); it must end with exit code 0.
finish() {
  echo 0 >"$run_dir/go-$stop"
  sleep "$settle"
  if [ "$1" = close ]; then
    "$checker" close "$title" >/dev/null
    shift
    if [ $# -gt 0 ]; then
      sleep 1
      keys "$@"
    fi
  else
    keys "$1"
  fi
  code=""
  for _ in $(seq 1 300); do
    if ! alive; then
      wait "$pid"
      code=$?
      break
    fi
    sleep 0.1
  done
  if [ "$code" = 0 ]; then
    echo "  $label: ended with exit code 0"
  else
    fail "$label: exit code '${code:-still running}'"
    alive && kill "$pid" 2>/dev/null
  fi
  pid=""
}

# --- The examples' input -------------------------------------------------------------------------
# Each: the window's title, the frames to the first stop, and what to do from there.
script_plasma() { at_stop plasma && finish q; }
script_sprites() { at_stop sprites && finish Escape; }
script_shapes() {
  at_stop shapes-1 || return
  for n in 2 3 4 5 6 7 8 9 10; do
    keys space
    go 5
    case $n in
    7) at_stop shapes-12 ;;
    10) at_stop shapes-18-32 ;;
    *) at_stop ;;
    esac || return
  done
  finish close
}
script_text() {
  at_stop || return
  keys Return
  type_text "Hello, world"
  keys Return
  go 10
  at_stop text && finish q
}
script_paint() {
  at_stop || return
  # A red line, a blue box, a yellow ellipse, the box filled green, an orange scribble.
  drag() { # TOOL COLOUR X1 Y1 X2 Y2
    keys "$1" "$2" && go 4 && at_stop || return 1
    mouse "$3" "$4" && press && go 3 && at_stop || return 1
    mouse "$5" "$6" && go 3 && at_stop || return 1
    release && go 3 && at_stop
  }
  drag l 2 40 60 600 420 || return
  drag b 7 80 80 300 260 || return
  drag e 4 340 90 600 300 || return
  drag f 5 120 200 120 200 || return
  keys p 3 && go 4 && at_stop || return
  mouse 360 360 && press && go 2 && at_stop || return
  for point in "400 330" "440 380" "480 330" "520 380" "560 330"; do
    read -r x y <<<"$point"
    mouse "$x" "$y" && go 2 && at_stop || return
  done
  release && go 3 && at_stop paint || return
  # The close box asks first; y ends it.
  finish close y
}
script_slideshow() {
  at_stop slideshow-8 || return
  keys space
  go 10
  at_stop slideshow-16 || return
  keys space
  go 10
  at_stop slideshow-24 && finish Escape
}
title_of() {
  case $1 in
  slideshow) echo "Slide show" ;;
  *) echo "${1^}" ;;
  esac
}
first_stop_of() {
  case $1 in
  plasma) echo 30 ;;
  sprites) echo 40 ;;
  text) echo 110 ;;
  *) echo 5 ;;
  esac
}

# run_example BUILD(native|windows) DRIVER FULL(0|1) NAME
run_example() {
  build=$1
  driver=$2
  full=$3
  local name=$4
  title=$(title_of "$name")
  label="$name ($build, $driver, $([ "$full" = 1 ] && echo full screen || echo window), $display_depth bits)"
  run_dir=$out/runs/$(basename "$display_dir")-$build-$driver-$full-$name
  mkdir -p "$run_dir"
  cp "$root"/examples/data/*.bmp "$run_dir/"
  stop=1
  origin_x=0
  origin_y=0
  # The gallery's pictures: in a window of the 24-bit display, natively and with DirectX, the
  # Windows build's first choice.
  gallery_run=no
  if [ "$display_dir" = "$out/display-24" ] && [ "$full" = 0 ] && [ "$driver" != GDI ]; then
    gallery_run=yes
  fi
  export TILEVIEW_GALLERY=. TILEVIEW_GALLERY_FRAMES TILEVIEW_GALLERY_FULLSCREEN=$full VOREV=$driver
  TILEVIEW_GALLERY_FRAMES=$(first_stop_of "$name")
  # Every run starts with the pointer in a corner, away from the windows.
  xdotool mousemove 0 0
  if [ "$build" = native ]; then
    (cd "$run_dir" && exec "$root/cmake/display-env.sh" run "$display_dir" "$native_bin/gallery_$name") \
      >"$run_dir/output.log" 2>&1 &
  else
    (cd "$run_dir" && exec "$root/cmake/wine-run.sh" "$display_dir" "$windows_bin/gallery_$name.exe") \
      >"$run_dir/output.log" 2>&1 &
  fi
  pid=$!
  unset TILEVIEW_GALLERY TILEVIEW_GALLERY_FRAMES TILEVIEW_GALLERY_FULLSCREEN VOREV
  "script_$name"
  if alive; then
    fail "$label: did not get to its end"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  pid=""
}

# --- The displays --------------------------------------------------------------------------------
# run_display NAME DEPTH SIZE RUN...: one private display (with Wine on it), and runs
# "BUILD DRIVER FULL EXAMPLE..." in it.
run_display() {
  display_dir=$out/$1
  display_depth=$2
  display_size=$3
  local size=$3
  shift 3
  mkdir -p "$display_dir"
  [ -e "$display_dir/wineprefix" ] || ln -s "$prefix" "$display_dir/wineprefix"
  echo "Display $(basename "$display_dir"): $size, $display_depth bits"
  if ! cmake/wine-env.sh start "$display_dir" "$display_depth" "$size" >"$display_dir/start.log" 2>&1; then
    cat "$display_dir/start.log"
    fail "the display $1 did not start"
    return
  fi
  DISPLAY=":$(cat "$display_dir/xvfb.display")"
  export DISPLAY
  for spec in "$@"; do
    read -r b d f names <<<"$spec"
    for name in $names; do
      if [ "$only" = "  " ] || [[ "$only" == *" $name "* ]]; then
        run_example "$b" "$d" "$f" "$name"
      fi
    done
  done
  cmake/wine-env.sh stop "$display_dir" >/dev/null 2>&1
  unset DISPLAY
}
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
  fi
  for dir in "$out"/display-*; do
    [ -d "$dir" ] && cmake/wine-env.sh stop "$dir" >/dev/null 2>&1
  done
}
trap cleanup EXIT

all="plasma paint sprites shapes text slideshow"
if [ "$mode" = full ]; then
  run_display display-24 24 1024x768 "native SDL 0 $all" "windows DirectX 0 $all" "windows GDI 0 $all"
  run_display display-16 16 1024x768 "native SDL 0 $all" "windows GDI 0 $all" "windows DirectX 0 $all"
  for depth in 24 16; do
    run_display "display-$depth-640" "$depth" 640x480 "native SDL 1 paint sprites shapes text" \
      "windows DirectX 1 paint sprites shapes text"
    run_display "display-$depth-320" "$depth" 320x240 "native SDL 1 plasma shapes slideshow" \
      "windows DirectX 1 plasma shapes slideshow"
  done
else
  run_display display-24 24 1024x768 "native SDL 0 $all" "windows DirectX 0 $all"
fi

# --- The gallery's pictures ----------------------------------------------------------------------
if [ "$mode" = update ]; then
  # With names of examples, only their pictures are replaced.
  [ "$only" = "  " ] && rm -f docs/gallery/*.png
  mkdir -p docs/gallery
  cp "$out"/shots/native/*.png docs/gallery/
  echo "docs/gallery/ now holds the native screenshots of this run"
fi
for committed in docs/gallery/*.png; do
  name=$(basename "$committed")
  # A picture is NAME.png or NAME-WHICH.png of the example NAME; those of examples not run are
  # not compared.
  example=${name%.png}
  example=${example%%-*}
  if [ "$only" != "  " ] && [[ "$only" != *" $example "* ]]; then
    continue
  fi
  for b in native windows; do
    shot=$out/shots/$b/$name
    if [ ! -f "$shot" ]; then
      fail "gallery: no $b screenshot $name"
      continue
    fi
    # Pixels that differ by more than a tenth of the range; a few may, where the two builds
    # round a computed coordinate or colour differently.
    differing=$(compare -metric AE -fuzz 10% "$shot" "$committed" null: 2>&1)
    pixels=$(identify -format '%[fx:w*h]' "$committed")
    if [ -n "$differing" ] && [ "${differing%%.*}" -le $((pixels / 200)) ] 2>/dev/null; then
      echo "gallery: $b $name looks like the committed picture ($differing pixels differ)"
    else
      fail "gallery: $b $name does not look like docs/gallery/$name ($differing of $pixels pixels differ)"
    fi
  done
done

# --- The conformance table -----------------------------------------------------------------------
if [ "$mode" = full ]; then
  # One row a mode, one column a driver, window or full screen, and display depth; a cell is "ok"
  # and the compared bits when every stop in that mode matched, DIFFERS when any did not, "-"
  # when nothing ran there (no display mode of that size to go full screen in).
  awk -F'|' '
    { key = $4; col = $1 " " $2 " " $3; if (!(key in seen)) { seen[key] = 1; rows[++n] = key }
      old = cell[key, col]
      if (old !~ /DIFFERS/ && ($5 ~ /DIFFERS/ || old == "" || old == "skip")) cell[key, col] = $5 }
    END {
      split("SDL window 24,SDL full 24,GDI window 24,DirectX window 24,DirectX full 24,SDL window 16,SDL full 16,GDI window 16,DirectX window 16,DirectX full 16", cols, ",")
      printf "| Mode |"; for (i = 1; i <= 10; ++i) printf " %s |", cols[i]; printf "\n|---|"
      for (i = 1; i <= 10; ++i) printf "---|"; printf "\n"
      for (r = 1; r <= n; ++r) { printf "| %s |", rows[r]
        for (i = 1; i <= 10; ++i) { c = cell[rows[r], cols[i]]; if (c == "" || c == "skip") c = "-"; printf " %s |", c }
        printf "\n" }
    }' "$out/results.txt" >"$out/conformance.md"
  echo "The pages as the displays show them (ok: every pixel equal in the top R-G-B bits):"
  cat "$out/conformance.md"
fi

if [ "$failures" != 0 ]; then
  echo "$failures gallery check(s) failed"
  exit 1
fi
echo "every gallery check passed"
