#!/bin/sh
# Starts or stops a private desktop of another kind than the test display of display-env.sh, for
# the native tests that must also pass there:
#   bare    an Xvfb (1024 x 768, 24-bit, with GLX) without any window manager;
#   weston  a Wayland compositor (weston, its X11 back end with software rendering, one output of
#           1024 x 768) nested in such an Xvfb, which the tests use to see the compositor's
#           output.
#
# Usage: desktop-env.sh start|stop KIND DIR
#        desktop-env.sh run KIND DIR PROGRAM [ARGS...]
# start writes DIR/xvfb.display (the X display number) and, for weston, DIR/runtime.dir (the path
# of the compositor's runtime directory with its socket "tileview-test": a new directory in
# /tmp, as a socket's path must stay short whatever DIR is); the processes' output goes to
# DIR/*.log, shown when a start fails. stop ends what start started. run runs a native program on
# that desktop: SDL on X11 (bare) or on Wayland (weston), never on the caller's own display, and
# TILEVIEW_TEST_DESKTOP names the kind for the program.
set -u
action=$1
kind=$2
dir=$3
socket=tileview-test

alive() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

stop() {
  for name in weston xvfb; do
    if [ -s "$dir/$name.pid" ]; then
      pid=$(cat "$dir/$name.pid")
      kill "$pid" >/dev/null 2>&1
      for _ in $(seq 1 50); do
        alive "$pid" || break
        sleep 0.1
      done
      kill -9 "$pid" >/dev/null 2>&1
    fi
    rm -f "$dir/$name.pid"
  done
  rm -f "$dir/xvfb.display"
  if [ -s "$dir/runtime.dir" ]; then
    rm -rf "$(cat "$dir/runtime.dir")"
  fi
  rm -f "$dir/runtime.dir"
}

case "$kind" in
bare | weston) ;;
*)
  echo "unknown desktop: $kind (bare or weston)" >&2
  exit 2
  ;;
esac

case "$action" in
start)
  stop
  mkdir -p "$dir"
  # As in display-env.sh: Xvfb picks a free display number and never resets.
  fifo="$dir/xvfb.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp +extension GLX -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  read -r number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    tail -n 20 "$dir/xvfb.log" >&2
    stop
    exit 1
  fi
  echo "$number" >"$dir/xvfb.display"
  if [ "$kind" = weston ]; then
    runtime=$(mktemp -d /tmp/tileview-weston.XXXXXX)
    echo "$runtime" >"$dir/runtime.dir"
    DISPLAY=":$number" XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --use-pixman \
      --width=1024 --height=768 --socket="$socket" --idle-time=0 --no-config >"$dir/weston.log" 2>&1 </dev/null &
    echo $! >"$dir/weston.pid"
    # Ready once its socket is there and its output window is on the X display.
    for _ in $(seq 1 100); do
      if [ -S "$runtime/$socket" ] && grep -q "Output .* enabled" "$dir/weston.log" 2>/dev/null; then
        exit 0
      fi
      alive "$(cat "$dir/weston.pid")" || break
      sleep 0.1
    done
    echo "weston did not start:" >&2
    tail -n 20 "$dir/weston.log" >&2
    stop
    exit 1
  fi
  ;;
stop)
  stop
  ;;
run)
  shift 3
  if [ ! -s "$dir/xvfb.display" ]; then
    echo "no desktop started in $dir" >&2
    exit 1
  fi
  DISPLAY=":$(cat "$dir/xvfb.display")"
  TILEVIEW_TEST_DESKTOP=$kind
  export DISPLAY TILEVIEW_TEST_DESKTOP
  if [ "$kind" = weston ]; then
    WAYLAND_DISPLAY=$socket
    XDG_RUNTIME_DIR=$(cat "$dir/runtime.dir")
    SDL_VIDEODRIVER=wayland
    export WAYLAND_DISPLAY XDG_RUNTIME_DIR SDL_VIDEODRIVER
  else
    unset WAYLAND_DISPLAY
    SDL_VIDEODRIVER=x11
    export SDL_VIDEODRIVER
  fi
  exec "$@"
  ;;
*)
  echo "usage: $0 start|stop KIND DIR | run KIND DIR PROGRAM [ARGS...]" >&2
  exit 2
  ;;
esac
