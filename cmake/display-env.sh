#!/bin/sh
# Starts or stops a private X display for tests and headless runs: an Xvfb (1024 x 768, 24-bit
# unless another depth is asked for, with GLX) and a small window manager on it, as a desktop
# has. The window manager matters: programs that hide, show or switch a window wait for a window
# manager to confirm it, and on a bare Xvfb each such wait lasts until it times out.
#
# The window manager is Openbox with the settings of openbox-rc.xml beside this script: no
# frames, title bars or borders, so a window's client area lies exactly where its program puts
# it; windows keep the positions their programs give them; a new window takes the focus; no key
# bindings, so every key goes to the programs under test.
#
# Usage: display-env.sh start DIR [DEPTH]
#        display-env.sh stop DIR
#        display-env.sh run DIR PROGRAM [ARGS...]
# DEPTH is the display's bits per pixel: 24 (the default), or 16 for the tests of the drivers'
# 16-bit display paths.
# start writes DIR/xvfb.display (the display number, for DISPLAY=:N), DIR/xvfb.pid and
# DIR/wm.pid; the two processes' output goes to DIR/xvfb.log and DIR/wm.log, shown when a start
# fails. stop ends both processes and removes the pid and display files. A second start first
# stops what the first one started. run runs a native program on the display started for DIR,
# never on the caller's own, with SDL on X11 (the CTest command of the native display tests).
set -u
action=$1
dir=$2
depth=${3:-24}

# Whether the process runs; an ended one that nobody has reaped yet (a zombie) does not.
alive() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

# Ends the window manager, then the display, each within 5 s (then by force).
stop() {
  for name in wm xvfb; do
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
}

# Waits up to 10 s for the window manager to announce itself on the root window.
wait_for_wm() {
  for _ in $(seq 1 100); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      return 0
    fi
    alive "$(cat "$dir/wm.pid")" || return 1
    sleep 0.1
  done
  return 1
}

case "$action" in
start)
  stop
  mkdir -p "$dir"
  # Xvfb picks a free display number and writes it to the pipe; no fixed number can collide
  # with another display's. It never resets: by default an X server starts afresh whenever its
  # last client leaves, and a connection that arrives meanwhile is dropped. Before the window
  # manager has connected, any short visitor (a probe of another program that still knows this
  # number from an earlier display) would make the window manager's own connection fail.
  fifo="$dir/xvfb.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "1024x768x$depth" -nolisten tcp +extension GLX -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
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
  DISPLAY=":$number"
  export DISPLAY
  openbox --config-file "$(cd "$(dirname "$0")" && pwd)/openbox-rc.xml" --sm-disable >"$dir/wm.log" 2>&1 </dev/null &
  echo $! >"$dir/wm.pid"
  if ! wait_for_wm; then
    echo "the window manager did not start on :$number:" >&2
    tail -n 20 "$dir/wm.log" >&2
    stop
    exit 1
  fi
  ;;
stop)
  stop
  ;;
run)
  shift 2
  if [ ! -s "$dir/xvfb.display" ]; then
    echo "no display started for $dir" >&2
    exit 1
  fi
  DISPLAY=":$(cat "$dir/xvfb.display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  SDL_VIDEODRIVER=x11
  export SDL_VIDEODRIVER
  exec "$@"
  ;;
*)
  echo "usage: $0 start|stop DIR | run DIR PROGRAM [ARGS...]" >&2
  exit 2
  ;;
esac
