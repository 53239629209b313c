# Shell functions of the scripts that start private X displays (display-env.sh, desktop-env.sh):
# starting an Xvfb on a free display number and ending the processes they started. Sourced, not
# run; the caller sets dir, the folder that holds the pid, display and log files.

# Whether the process runs; an ended one that nobody has reaped yet (a zombie) does not.
alive() {
  [ -r "/proc/$1/stat" ] && [ "$(cut -d ' ' -f 3 "/proc/$1/stat" 2>/dev/null)" != Z ]
}

# stop_processes NAME...: ends each process recorded in DIR/NAME.pid, in the order given, each
# within 5 s (then by force), and removes the pid files and DIR/xvfb.display.
stop_processes() {
  for name in "$@"; do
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

# start_xvfb SCREEN: starts an Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH) and GLX,
# writes DIR/xvfb.pid and DIR/xvfb.display and sets number to its display number; returns 1,
# with the server's log on standard error, when it does not start.
#
# Xvfb picks a free display number and writes it to the pipe; no fixed number can collide with
# another display's. It never resets: by default an X server starts afresh whenever its last
# client leaves, and a connection that arrives meanwhile is dropped. Before the first client of
# its own has connected, any short visitor (a probe of another program that still knows this
# number from an earlier display) would make that client's connection fail.
start_xvfb() {
  fifo="$dir/xvfb.fifo"
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp +extension GLX -noreset 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  read -r number <"$fifo"
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    tail -n 20 "$dir/xvfb.log" >&2
    return 1
  fi
  echo "$number" >"$dir/xvfb.display"
}
