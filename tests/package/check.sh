#!/usr/bin/env bash
# Checks what users get: the SDK installed from both builds, a project outside the tree built
# against it, and the packages that CPack makes, unpacked and run.
#
#   1. `cmake --install` of the native build (build/native) and of the Windows build
#      (build/target) into prefixes of their own; the consumer project (tests/consumer) built
#      against each through find_package, and its source built once more through pkg-config;
#      the native consumer run for a few frames in a private display.
#   2. The Windows ZIP unpacked into an empty folder; the viewer run from there under Wine: its
#      first frame shows the map, q ends it with exit code 0.
#   3. The .deb unpacked into a scratch root (dpkg-deb -x); the native viewer run from it the
#      same way, and the consumer built against the SDK in it. The .tar.gz holds the same files.
#
# Both trees must be built (./test.sh builds them). Work and packages go to build/package.
# Usage: tests/package/check.sh
set -u
cd "$(dirname "$0")/../.."
root=$PWD
work=$root/build/package
native=$root/build/native
target=$root/build/target
toolchain=$root/cmake/toolchain-i686-mingw.cmake
rm -rf "$work"
mkdir -p "$work"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# Runs a command with its output in a log, shown only when it fails.
quiet() {
  log=$1
  shift
  if "$@" >"$log" 2>&1; then
    return 0
  fi
  tail -n 30 "$log"
  return 1
}

# Every file of LIST (one path a line) must be in the folder DIR.
expect_files() {
  dir=$1
  what=$2
  shift 2
  missing=""
  for file in "$@"; do
    [ -f "$dir/$file" ] || missing="$missing $file"
  done
  if [ -z "$missing" ]; then pass "$what holds the expected files"; else fail "$what lacks:$missing"; fi
}

sdk_files=(include/tileview/gfx/state.h include/tileview/runtime/runtime.h lib/libtileview_gfx.a
  lib/libtileview_runtime.a lib/cmake/tileview/tileviewConfig.cmake lib/pkgconfig/tileview.pc)

# --- 1. The SDK and the consumer project -------------------------------------------------------
# build_consumer NAME PREFIX [CMAKE OPTION...]: configures and builds tests/consumer against the
# SDK in PREFIX.
build_consumer() {
  name=$1
  prefix=$2
  shift 2
  quiet "$work/$name.log" cmake -S tests/consumer -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" "$@" && quiet "$work/$name-build.log" cmake --build "$work/$name"
}

# build_with_pkg_config PREFIX COMPILER OUTPUT [FLAG...]: the consumer's source in one compiler
# command, with the flags that the installed tileview.pc gives (and the .pc files of the
# compiler's system: SDL2's natively, none for the Windows build).
build_with_pkg_config() {
  prefix=$1
  compiler=$2
  output=$3
  shift 3
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs tileview) &&
    quiet "$output.log" "$compiler" -std=c++20 -Wall -Wextra -o "$output" tests/consumer/consumer.cpp $flags "$@"
}

for tree in native target; do
  prefix=$work/sdk-$tree
  if quiet "$work/install-$tree.log" cmake --install "build/$tree" --prefix "$prefix"; then
    expect_files "$prefix" "the SDK of the $tree build" "${sdk_files[@]}"
  else
    fail "cmake --install of the $tree build"
  fi
done

if build_consumer consumer-native "$work/sdk-native"; then
  pass "the consumer builds against the native SDK (find_package)"
else
  fail "the consumer against the native SDK (find_package)"
fi
if build_consumer consumer-windows "$work/sdk-target" -DCMAKE_TOOLCHAIN_FILE="$toolchain"; then
  pass "the consumer builds against the Windows SDK (find_package)"
else
  fail "the consumer against the Windows SDK (find_package)"
fi
if build_with_pkg_config "$work/sdk-native" g++ "$work/consumer-pc"; then
  pass "the consumer builds against the native SDK (pkg-config)"
else
  fail "the consumer against the native SDK (pkg-config)"
fi
if PKG_CONFIG_LIBDIR=/nonexistent build_with_pkg_config "$work/sdk-target" i686-w64-mingw32-g++-posix "$work/consumer-pc.exe" -static; then
  pass "the consumer builds against the Windows SDK (pkg-config)"
else
  fail "the consumer against the Windows SDK (pkg-config)"
fi

# --- The private displays ----------------------------------------------------------------------
display_dir=$work/display
wine_dir=$work/wine
cleanup() {
  [ -n "${viewer_pid:-}" ] && kill "$viewer_pid" 2>/dev/null
  cmake/display-env.sh stop "$display_dir"
  cmake/wine-env.sh stop "$wine_dir" >/dev/null 2>&1
}
trap cleanup EXIT
cmake/display-env.sh start "$display_dir" || exit 1

if [ -x "$work/consumer-native/consumer" ]; then
  if cmake/display-env.sh run "$display_dir" "$work/consumer-native/consumer" 30; then
    pass "the native consumer runs 30 frames and ends with 0"
  else
    fail "the native consumer did not end with 0"
  fi
fi

# --- The viewer as a package runs it -----------------------------------------------------------
# run_viewer NAME DISPLAY_DIR FOLDER CHECKER RUNNER...: runs the viewer (RUNNER...) in FOLDER on
# the display of DISPLAY_DIR; its first frame must show the map at scroll (0, 0) (judged by the
# command CHECKER, the viewer's end-to-end checker, with the textures of FOLDER), and q must end it
# with exit code 0.
run_viewer() {
  name=$1
  export DISPLAY=":$(cat "$2/xvfb.display")"
  folder=$3
  checker=$4
  shift 4
  (cd "$folder" && exec "$@") >"$work/$name.log" 2>&1 &
  viewer_pid=$!
  shown=no
  for _ in $(seq 1 600); do
    if [ -n "$(xdotool search --name '^tileview$' 2>/dev/null)" ]; then
      level=$(import -window root -crop 128x128+448+320 +repage -format '%[fx:mean]' info: 2>/dev/null)
      if [ -n "$level" ] && awk -v l="$level" 'BEGIN { exit !(l > 0.05) }'; then
        shown=yes
        break
      fi
    fi
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$shown" = yes ]; then
    sleep 0.5
    import -window root -depth 8 "$work/$name-first.ppm"
    if (cd "$folder" && "$checker" frame "$work/$name-first.ppm" 0 0) >"$work/$name-check.log" 2>&1; then
      pass "$name: the first frame shows the map"
    else
      cat "$work/$name-check.log"
      fail "$name: the first frame does not show the map"
    fi
  else
    fail "$name: no window with a drawn frame"
  fi
  xdotool key q 2>/dev/null
  code=""
  for _ in $(seq 1 300); do
    if ! kill -0 "$viewer_pid" 2>/dev/null; then
      wait "$viewer_pid"
      code=$?
      break
    fi
    sleep 0.1
  done
  viewer_pid=""
  if [ "$code" = 0 ]; then pass "$name: q ends it with exit code 0"; else fail "$name: exit code '${code:-still running}'"; fi
  unset DISPLAY
}

# --- 2. The Windows ZIP ------------------------------------------------------------------------
packages=$work/packages
if (cd "$target" && quiet "$work/cpack-target.log" cpack -B "$packages"); then
  zip=$(ls "$packages"/tileview-*-win32.zip 2>/dev/null | head -n 1)
else
  zip=""
fi
if [ -z "$zip" ]; then
  fail "CPack made no Windows ZIP"
else
  unpacked=$work/zip
  mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  folder=$(ls -d "$unpacked"/*/ | head -n 1)
  expect_files "$folder" "the ZIP" tileview.exe texture1.bmp texture2.bmp README.md LICENSE.txt
  if cmake/wine-env.sh start "$wine_dir" >/dev/null; then
    windows_checker() { "$root/cmake/wine-run.sh" "$wine_dir" "$target/tests/app/e2e_check.exe" "$@"; }
    run_viewer zip-viewer "$wine_dir" "$folder" windows_checker \
      "$root/cmake/wine-run.sh" "$wine_dir" ./tileview.exe
    cmake/wine-env.sh stop "$wine_dir" >/dev/null 2>&1
  else
    fail "the Wine environment did not start"
  fi
fi

# --- 3. The .deb and the .tar.gz ---------------------------------------------------------------
if (cd "$native" && quiet "$work/cpack-native.log" cpack -B "$packages"); then
  deb=$(ls "$packages"/tileview_*.deb 2>/dev/null | head -n 1)
  tgz=$(ls "$packages"/tileview-*-Linux.tar.gz 2>/dev/null | head -n 1)
else
  deb=""
  tgz=""
fi
if [ -z "$deb" ]; then
  fail "CPack made no .deb"
else
  scratch=$work/deb-root
  dpkg-deb -x "$deb" "$scratch"
  expect_files "$scratch/usr" "the .deb" bin/tileview share/tileview/texture1.bmp share/tileview/texture2.bmp \
    share/doc/tileview/copyright "${sdk_files[@]}"
  native_checker() { "$root/cmake/display-env.sh" run "$display_dir" "$native/tests/app/e2e_check" "$@"; }
  run_viewer deb-viewer "$display_dir" "$scratch/usr/share/tileview" native_checker \
    "$root/cmake/display-env.sh" run "$display_dir" "$scratch/usr/bin/tileview"
  if build_consumer consumer-deb "$scratch/usr"; then
    pass "the consumer builds against the SDK of the unpacked .deb"
  else
    fail "the consumer against the SDK of the unpacked .deb"
  fi
fi
if [ -z "$tgz" ]; then
  fail "CPack made no .tar.gz"
elif [ -n "$deb" ]; then
  # The same files as the .deb, under the archive's top folder instead of /usr.
  listed() { sed -e 's|^\./||' -e 's|^[^/]*/||' -e 's|^usr/||' | grep -v -e '/$' -e '^$' | sort; }
  if diff <(tar tzf "$tgz" | listed) <(dpkg-deb -c "$deb" | awk '{ print $6 }' | listed) >"$work/tgz.diff"; then
    pass "the .tar.gz holds the files of the .deb"
  else
    cat "$work/tgz.diff"
    fail "the .tar.gz and the .deb differ"
  fi
fi

echo "packages in $packages"
if [ "$failures" != 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "every package check passed"
