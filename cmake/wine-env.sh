#!/bin/sh
# Starts or stops the test environment of a target build tree: a private Xvfb display and a
# persistent wineserver on a Wine prefix inside the build tree.
# Usage: wine-env.sh start|stop BUILD_DIR
set -u
action=$1
build_dir=$2
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  wineserver -k >/dev/null 2>&1
  if [ -s "$build_dir/xvfb.pid" ]; then
    kill "$(cat "$build_dir/xvfb.pid")" >/dev/null 2>&1
  fi
  rm -f "$build_dir/xvfb.pid" "$build_dir/xvfb.display"
}

case "$action" in
start)
  stop
  # Xvfb picks a free display number and writes it to the pipe; no fixed number can collide
  # with another build tree's display.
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
  export DISPLAY=":$number"
  wineboot -i >/dev/null 2>&1
  wineserver -p >/dev/null 2>&1
  wine cmd /c exit >/dev/null 2>&1
  echo "Xvfb on :$number, Wine prefix $WINEPREFIX"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop BUILD_DIR" >&2
  exit 2
  ;;
esac
