#!/bin/sh
# Runs a native program on the private Xvfb display of a build tree (xvfb-env.sh), never on the
# caller's own display, with SDL on X11.
# Usage: x-run.sh BUILD_DIR PROGRAM [ARGS...]
build_dir=$1
shift
if [ ! -s "$build_dir/xvfb.display" ]; then
  echo "no test display: run xvfb-env.sh start $build_dir first" >&2
  exit 1
fi
DISPLAY=":$(cat "$build_dir/xvfb.display")"
export DISPLAY
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
exec "$@"
