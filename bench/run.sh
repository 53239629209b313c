#!/usr/bin/env bash
# Measures the blitters, the memory primitives, the bitmap loads and the drawing operations; the
# source of the tables in docs/benchmarks.md.
# One run builds the benchmark programs in three builds and runs them one after the other:
#  1. 32-bit Linux (build/bench-m32: the host's GCC with -m32 from g++-multilib, Debian's 32-bit
#     SDL2): the product's instruction set with SDL2 beside it, the table the targets are read
#     from;
#  2. the host (build/bench: x86-64, optimised, no sanitizers), with the host's SDL2;
#  3. the 32-bit Windows build (build/bench-target) under Wine, the build users run, compared
#     item by item with 1 (skipped with --no-target).
# Every figure comes from interleaved rounds and their medians (bench/bench_common.h). The
# report, docs-ready Markdown with the machine, its load and all tables, goes to standard output
# and to build/bench/report.md.
# Options: --no-target, and --rounds=N --seconds=S --filter=TEXT for every program.
# Usage: bench/run.sh [--no-target] [--rounds=N] [--seconds=S] [--filter=TEXT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

target=1
args=()
for arg in "$@"; do
  if [ "$arg" = "--no-target" ]; then
    target=0
  else
    args+=("$arg")
  fi
done

. cmake/packages.sh
tileview_ensure_packages libsdl2-dev g++-multilib libsdl2-dev:i386 libglu1-mesa-dev:i386 \
  libsdl2-gfx-dev libsdl2-gfx-dev:i386 liballegro4-dev liballegro4.4:i386

# The benchmark programs of bench/CMakeLists.txt that this script runs in every build. A program
# joins by being named here and taking --table=FILE (its Markdown tables), --rates=FILE (its
# figures as "name<TAB>rate" lines) and the timing options.
programs="blit_timing bmp_timing draw_timing"

# configure BUILD_DIR [cmake arguments...]: once per build tree; arguments that name a cache
# entry the tree lacks (a baseline added later) configure it again.
configure() {
  local dir=$1
  shift
  local missing=0 arg
  for arg in "$@"; do
    case "$arg" in
    -DTILEVIEW_*=*)
      local name=${arg%%=*}
      name=${name#-D}
      [ "$(sed -n "s/^$name:[A-Z]*=//p" "$dir/CMakeCache.txt" 2>/dev/null)" = "${arg#*=}" ] || missing=1
      ;;
    esac
  done
  if [ ! -f "$dir/build.ninja" ] || [ "$missing" = 1 ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEVIEW_BENCHMARKS=ON "$@" >/dev/null
  fi
  # shellcheck disable=SC2086
  cmake --build "$dir" -j 2 --target $programs >/dev/null
}

load() {
  cut -d' ' -f1-3 /proc/loadavg
}

# run BUILD_NAME BUILD_DIR [runner...]: every program of the build; tables in BUILD_DIR/NAME.md,
# figures in BUILD_DIR/NAME.rates.
run() {
  local name=$1 dir=$2
  shift 2
  for program in $programs; do
    local exe="$dir/bench/$program"
    [ -f "$exe.exe" ] && exe="$exe.exe"
    echo "Running $program ($name)..." >&2
    local before after
    before=$(load)
    "$@" "$exe" --table="$dir/$program.md" --rates="$dir/$program.rates" ${args[@]+"${args[@]}"} >/dev/null
    after=$(load)
    echo "Load average (1, 5, 15 min) before: $before; after: $after." >"$dir/$program.load"
  done
}

# Allegro 4 in the 32-bit build: Debian's i386 development package cannot be installed beside the
# amd64 one, so its headers are unpacked into the build tree (once) and used with the i386
# run-time library. (The two packages' headers are the same files today, the configured platform
# header included; taking the i386 package's own keeps that true for any later version.)
allegro_i386=$root/build/bench-m32/allegro-i386
if [ ! -f "$allegro_i386/usr/include/allegro.h" ]; then
  mkdir -p "$allegro_i386"
  (cd "$allegro_i386" && apt-get download -q liballegro4-dev:i386 >/dev/null 2>&1 &&
    dpkg-deb -x liballegro4-dev_*_i386.deb . && rm -f liballegro4-dev_*_i386.deb)
fi
configure build/bench-m32 -DTILEVIEW_SANITIZE=OFF -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-linux-m32.cmake \
  -DTILEVIEW_ALLEGRO_INCLUDE_DIR="$allegro_i386/usr/include" \
  -DTILEVIEW_ALLEGRO_LIBRARY=/usr/lib/i386-linux-gnu/liballeg.so.4.4
configure build/bench -DTILEVIEW_SANITIZE=OFF
if [ "$target" = 1 ]; then
  configure build/bench-target -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
fi

run m32 build/bench-m32
run host build/bench
if [ "$target" = 1 ]; then
  # Console programs: no display needed.
  run windows build/bench-target env DISPLAY= cmake/wine-run.sh "$root/build/bench-target"
fi

report=build/bench/report.md
{
  echo "Machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores;" \
    "$(date -u '+%Y-%m-%d %H:%M UTC')."
  echo
  for program in $programs; do
    echo "### $program: 32-bit Linux build"
    echo
    cat "build/bench-m32/$program.load"
    echo
    cat "build/bench-m32/$program.md"
    echo
    echo "### $program: host build"
    echo
    cat "build/bench/$program.load"
    echo
    cat "build/bench/$program.md"
    echo
    if [ "$target" = 1 ]; then
      echo "### $program: 32-bit Windows build under Wine"
      echo
      cat "build/bench-target/$program.load"
      echo
      cat "build/bench-target/$program.md"
      echo
      echo "### $program: Windows build under Wine (B) against the 32-bit Linux build (A)"
      echo
      # blit_timing compares any two figure files; only the items both builds timed are compared,
      # so SDL2's figures of the Linux build drop out.
      build/bench-m32/bench/blit_timing --compare="build/bench-m32/$program.rates" \
        --to="build/bench-target/$program.rates"
      echo
    fi
  done
} >"$report"
cat "$report"
