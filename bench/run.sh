#!/usr/bin/env bash
# Measures the blitters; the source of the tables in docs/benchmarks.md.
#  1. Host: builds build/bench (optimised, no sanitizers) and runs blit_bench, every member
#     against memcpy and SDL2 on the same pixels; table in build/bench/blit_table.md.
#  2. 32-bit Windows build: builds build/bench-target and runs blit_timing under Wine, the
#     portable and MMX members as the product runs them; table in
#     build/bench-target/blit_timing_table.md. Skipped with --no-target.
# Other arguments go to blit_bench (e.g. --benchmark_filter=...).
# Usage: bench/run.sh [--no-target] [benchmark arguments...]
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
tileview_ensure_packages libsdl2-dev libbenchmark-dev

if [ ! -f build/bench/build.ninja ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEVIEW_SANITIZE=OFF -DTILEVIEW_BENCHMARKS=ON
fi
cmake --build build/bench -j 2 --target blit_bench
build/bench/bench/blit_bench \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --table=build/bench/blit_table.md ${args[@]+"${args[@]}"}

if [ "$target" = 1 ]; then
  if [ ! -f build/bench-target/build.ninja ]; then
    cmake -S . -B build/bench-target -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake -DTILEVIEW_BENCHMARKS=ON
  fi
  cmake --build build/bench-target -j 2 --target blit_timing
  echo
  echo "32-bit build under Wine:"
  # A console program: no display needed.
  DISPLAY= cmake/wine-run.sh "$root/build/bench-target" build/bench-target/bench/blit_timing.exe \
    --table=build/bench-target/blit_timing_table.md
fi
