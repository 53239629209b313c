# Sourced by run.sh and test.sh: installs the Debian packages that the builds and tests need,
# when any of them is missing. Idempotent; does nothing when everything is there.

tileview_packages="cmake ninja-build g++ make file googletest g++-mingw-w64-i686-posix wine wine32:i386 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386 xvfb xauth x11-utils xdotool imagemagick pkg-config libsdl2-dev libgl-dev libglu1-mesa-dev libx11-dev libgl1-mesa-dri"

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

# Configures (once) and builds the two build trees.
tileview_build() {
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ ! -f build/host/build.ninja ]; then
    cmake -S . -B build/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  if [ ! -f build/target/build.ninja ]; then
    cmake -S . -B build/target -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
  fi
  cmake --build build/host -j "$jobs"
  cmake --build build/target -j "$jobs"
}

# Configures (once) and builds the native viewer without sanitizers, in a tree of its own
# (build/native): the sanitizers are set for the whole host tree, and the viewer and its
# end-to-end checker are all this tree builds.
tileview_build_native() {
  jobs=$(nproc 2>/dev/null || echo 2)
  if [ ! -f build/native/build.ninja ]; then
    cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEVIEW_SANITIZE=OFF
  fi
  cmake --build build/native -j "$jobs" --target tileview e2e_check
}
