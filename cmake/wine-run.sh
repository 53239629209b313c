#!/bin/sh
# Runs a Windows executable of the target build under Wine: the emulator of CTest and run.sh.
# Usage: wine-run.sh BUILD_DIR PROGRAM.exe [ARGS...]
# The Wine prefix lives inside the build tree. The display is the private one that wine-env.sh
# started for this build tree (none when it has not been started), never the caller's own:
# tests move the focus and the pointer and switch display modes. To run a program on your own
# display ($DISPLAY) instead, say so: TILEVIEW_OWN_DISPLAY=1 (run.sh does, for the viewer).
build_dir=$(cd "$1" && pwd) # Wine takes only an absolute prefix
shift
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "${TILEVIEW_OWN_DISPLAY:-}" != 1 ]; then
  unset DISPLAY WAYLAND_DISPLAY
  if [ -s "$build_dir/xvfb.display" ]; then
    DISPLAY=":$(cat "$build_dir/xvfb.display")"
    export DISPLAY
  fi
fi
exec wine "$@"
