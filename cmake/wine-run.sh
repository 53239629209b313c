#!/bin/sh
# Runs a Windows executable of the target build under Wine: the emulator of CTest and run.sh.
# Usage: wine-run.sh BUILD_DIR PROGRAM.exe [ARGS...]
# The Wine prefix lives inside the build tree; the display is the Xvfb that wine-env.sh started
# for this build tree, unless the caller already has one.
build_dir=$1
shift
export WINEPREFIX="$build_dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ] && [ -s "$build_dir/xvfb.display" ]; then
  DISPLAY=":$(cat "$build_dir/xvfb.display")"
  export DISPLAY
fi
exec wine "$@"
