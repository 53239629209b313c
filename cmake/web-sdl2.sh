#!/usr/bin/env bash
# Builds SDL2 for the web build from Debian's source package, once per build tree: the source
# comes from `apt-get source libsdl2` (a deb-src entry matching the machine's Debian sources is
# added when there is none), is configured with emcmake as a static library without its tests
# and without the subsystems the graphics library does not use, and is installed into
# DIR/install, where cmake/web.cmake finds it. Emscripten's own SDL2 port would download its
# source at build time, which cannot work here.
#
# Usage: web-sdl2.sh DIR      (the web build tree's sdl2 folder, build/web/sdl2)
# Does nothing when DIR/install holds a library built with the same settings.
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
export NODE_PATH=/usr/share/nodejs

# Video with its events and timers is what the drivers use; the rest stays out of the page.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF
  -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_FILESYSTEM=OFF -DSDL_RENDER=OFF
)
settings="${options[*]}"
stamp=$dir/install/settings
if [ -f "$dir/install/lib/libSDL2.a" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$settings" ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" != 0 ]; then
  sudo=sudo
fi

# A deb-src entry for each deb entry of the machine's own sources (same mirror, suites and keys).
have_source() {
  apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:'
}
if ! have_source; then
  echo "Adding deb-src entries for Debian's source packages."
  list=/etc/apt/sources.list.d/tileview-deb-src
  if compgen -G '/etc/apt/sources.list.d/*.sources' >/dev/null; then
    for file in /etc/apt/sources.list.d/*.sources; do
      case "$file" in "$list".sources) continue ;; esac
      sed -n 's/^Types: deb$/Types: deb-src/; /^Types: deb-src$/,/^$/p' "$file"
      echo
    done | $sudo tee "$list.sources" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list | $sudo tee "$list.list" >/dev/null
  fi
  $sudo apt-get update -qq
  if ! have_source; then
    echo "No source package libsdl2 in the machine's Debian sources." >&2
    exit 1
  fi
fi

echo "Building SDL2 for the web from Debian's source package in $dir (several minutes, once)."
rm -rf "$dir/source" "$dir/build" "$dir/install"
mkdir -p "$dir/source"
(cd "$dir/source" && apt-get source -qq libsdl2 >"$dir/source.log" 2>&1) || {
  cat "$dir/source.log" >&2
  exit 1
}
src=$(find "$dir/source" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)
jobs=$(nproc 2>/dev/null || echo 2)
if ! emcmake cmake -S "$src" -B "$dir/build" -G Ninja "${options[@]}" -DCMAKE_INSTALL_PREFIX="$dir/install" \
  >"$dir/configure.log" 2>&1; then
  tail -n 30 "$dir/configure.log" >&2
  exit 1
fi
if ! cmake --build "$dir/build" -j "$jobs" >"$dir/build.log" 2>&1 || ! cmake --install "$dir/build" >>"$dir/build.log" 2>&1; then
  tail -n 30 "$dir/build.log" >&2
  exit 1
fi
echo "$settings" >"$stamp"
echo "SDL2 for the web: $dir/install"
