#!/bin/sh
# Starts or stops the Wine environment of a build tree: the private X display of display-env.sh
# (Xvfb and a window manager) and a persistent wineserver on a Wine prefix inside the tree.
# Usage: wine-env.sh start BUILD_DIR [DEPTH]   (DEPTH as for display-env.sh: 24 or 16)
#        wine-env.sh stop BUILD_DIR
set -u
action=$1
mkdir -p "$2"
build_dir=$(cd "$2" && pwd) # Wine takes only an absolute prefix
depth=${3:-24}
here=$(dirname "$0")
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

stop() {
  wineserver -k >/dev/null 2>&1
  "$here/display-env.sh" stop "$build_dir"
}

case "$action" in
start)
  stop
  "$here/display-env.sh" start "$build_dir" "$depth" || exit 1
  number=$(cat "$build_dir/xvfb.display")
  export DISPLAY=":$number"
  wineboot -i >/dev/null 2>&1
  wineserver -p >/dev/null 2>&1
  wine cmd /c exit >/dev/null 2>&1
  echo "Xvfb with a window manager on :$number, Wine prefix $WINEPREFIX"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start BUILD_DIR [DEPTH] | stop BUILD_DIR" >&2
  exit 2
  ;;
esac
