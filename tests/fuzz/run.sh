#!/bin/sh
# Fuzzes every target in turn for SECONDS each (default 60): builds the targets with clang,
# libFuzzer, ASan and UBSan in build/fuzz, works on a copy of each committed corpus in
# build/fuzz/corpus/<target> (new inputs stay there, the repository is not touched) and writes
# crashing inputs to build/fuzz/artifacts/<target>/. Prints the executions of each target and
# exits non-zero when any target found a crash.
#
# Usage: tests/fuzz/run.sh [SECONDS] [TARGET...]
set -eu

cd "$(dirname "$0")/../.."
. cmake/packages.sh

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-fuzz_bmp fuzz_lzw fuzz_data fuzz_text fuzz_draw}

tileview_ensure_packages clang libclang-rt-14-dev

tree=build/fuzz
if [ ! -f "$tree/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTILEVIEW_FUZZ=ON
fi
# shellcheck disable=SC2086
nice cmake --build "$tree" -j 2 --target $targets

mkdir -p "$tree/logs"
found=0
summary=""
for target in $targets; do
  corpus=$tree/corpus/$target
  artifacts=$tree/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  log=$tree/logs/$target.log
  echo "== $target: $seconds s (log $log)"
  status=0
  nice -n 10 "$tree/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  files=$(find "$corpus" -type f | wc -l)
  if [ "$status" -ne 0 ]; then
    found=1
    result="CRASH (exit $status; see $log and $artifacts)"
    grep -m 3 -E 'ERROR: |runtime error:|SUMMARY:' "$log" || true
  else
    result="no crash"
  fi
  line="$target: ${runs:-?} executions, ${rate:-?} exec/s, $files corpus files: $result"
  echo "$line"
  summary="$summary$line
"
done

echo "== summary"
printf '%s' "$summary"
exit "$found"
