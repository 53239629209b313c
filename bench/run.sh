#!/usr/bin/env bash
# Builds and runs the blitter benchmarks in build/bench (host, optimised, no sanitizers) and
# prints the table of docs/benchmarks.md; the table also goes to build/bench/blit_table.md.
# Extra arguments are passed to the benchmark program (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
. cmake/packages.sh
tileview_ensure_packages libsdl2-dev libbenchmark-dev

if [ ! -f build/bench/build.ninja ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILEVIEW_SANITIZE=OFF -DTILEVIEW_BENCHMARKS=ON
fi
cmake --build build/bench -j 2 --target blit_bench
build/bench/bench/blit_bench \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
  --table=build/bench/blit_table.md "$@"
