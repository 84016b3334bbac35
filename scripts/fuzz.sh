#!/bin/sh
# Builds the libFuzzer targets (preset "fuzz", clang) and runs each one for a
# bounded time over its committed seeds.  Usage: scripts/fuzz.sh [seconds]
# (default 20 per target).  New inputs go under build/fuzz/, never into the
# committed seeds; a crashing input is kept in build/fuzz/artifacts/ and the
# script fails.
set -eu

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2

build=build/fuzz
mkdir -p "$build/artifacts"
status=0
for target in split_fields_fuzzer integer_text_fuzzer driver_fuzzer office_fuzzer xml_scan_fuzzer inflate_fuzzer zip_reader_fuzzer; do
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "== $target: $seconds s"
  if ! "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" \
       "$work" "fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
    echo "$target FAILED; last lines of $build/$target.log:"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/$target.log" || true
  fi
done
exit $status
