#!/bin/sh
# Starts or stops a private Xvfb display for the tests of a native build tree (no Wine).
# Usage: xvfb-env.sh start|stop BUILD_DIR
# The display number is written to BUILD_DIR/xvfb.display; x-run.sh runs programs on it.
set -u
action=$1
build_dir=$2

stop() {
  if [ -s "$build_dir/xvfb.pid" ]; then
    kill "$(cat "$build_dir/xvfb.pid")" >/dev/null 2>&1
  fi
  rm -f "$build_dir/xvfb.pid" "$build_dir/xvfb.display"
}

case "$action" in
start)
  stop
  # Xvfb picks a free display number and writes it to the pipe.
  fifo="$build_dir/xvfb.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp +extension GLX 3>"$fifo" >/dev/null 2>&1 &
  echo $! >"$build_dir/xvfb.pid"
  read -r number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start" >&2
    exit 1
  fi
  echo "$number" >"$build_dir/xvfb.display"
  echo "Xvfb on :$number"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop BUILD_DIR" >&2
  exit 2
  ;;
esac
