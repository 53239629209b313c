# Sourced by run.sh and test.sh: installs the Debian packages that the builds, the tests and the
# headless runs need, when any of them is missing, and configures and builds the build trees.
# Idempotent; does nothing when everything is there and up to date.

tileview_packages="cmake ninja-build g++ make file googletest g++-mingw-w64-i686-posix wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 xvfb xauth x11-utils openbox xdotool imagemagick pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri libxtst-dev weston libegl-mesa0"
# The API reference (docs/Doxyfile).
tileview_packages="$tileview_packages doxygen"

# The web build and its tests: Emscripten, Debian's source packages (SDL2 for the web is built from
# one: cmake/web-sdl2.sh), and Chromium to run the pages headless.
tileview_web_packages="emscripten dpkg-dev chromium"

tileview_missing_packages() {
  missing=""
  for pkg in $tileview_packages "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $pkg"
    fi
  done
  echo "$missing"
}

tileview_ensure_packages() {
  missing=$(tileview_missing_packages "$@")
  [ -z "$missing" ] && return 0
  echo "Installing missing packages:$missing"
  sudo=""
  if [ "$(id -u)" != 0 ]; then
    sudo=sudo
  fi
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}

# Configures a build tree once: "host" (native, with the sanitizers), "target" (32-bit Windows),
# "native" (native without the sanitizers, for the native viewer: the sanitizers are set for
# the whole host tree), "tsan" (native with ThreadSanitizer, for the threaded tests) or "web"
# (WebAssembly for the browser, on the SDL2 that web-sdl2.sh builds into the tree first; its tests
# judge screenshots with the native tree's checker).
tileview_configure() {
  case "$1" in
  web)
    export NODE_PATH=/usr/share/nodejs
    cmake/web-sdl2.sh build/web/sdl2
    if [ ! -f build/web/build.ninja ]; then
      emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTILEVIEW_E2E_CHECK="$PWD/build/native/tests/app/e2e_check"
    fi
    ;;
  host)
    if [ ! -f build/host/build.ninja ]; then
      cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    ;;
  native)
    if [ ! -f build/native/build.ninja ]; then
      cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEVIEW_SANITIZE=OFF
    fi
    ;;
  tsan)
    if [ ! -f build/tsan/build.ninja ]; then
      cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEVIEW_SANITIZE=OFF -DTILEVIEW_TSAN=ON
    fi
    ;;
  target)
    if [ ! -f build/target/build.ninja ]; then
      cmake -S . -B build/target -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
    fi
    ;;
  esac
}

# Configures one build tree if needed and builds the named targets of it, or all of it.
# Usage: tileview_build_tree host|target|native|tsan|web [TARGET...]
tileview_build_tree() {
  tree=$1
  shift
  tileview_configure "$tree"
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ $# -gt 0 ]; then
    cmake --build "build/$tree" -j "$jobs" --target "$@"
  else
    cmake --build "build/$tree" -j "$jobs"
  fi
}

# The tests that run threads of their own or of a driver: the ThreadSanitizer tree builds and
# runs only these.
tileview_threaded_tests="test_window_policy test_pacing test_sdl test_sdl_opengl test_sdl_desktop"

# Configures (once) and builds the whole of the host, target and web trees, of the native tree the
# viewer, its end-to-end checker (the web tests use it too) and what its install and packages take
# (all that tree is for), and of the ThreadSanitizer tree the threaded tests.
tileview_build() {
  tileview_build_tree host
  tileview_build_tree target
  tileview_build_tree native tileview e2e_check package_contents
  # shellcheck disable=SC2086
  tileview_build_tree tsan $tileview_threaded_tests
  tileview_build_tree web
}
