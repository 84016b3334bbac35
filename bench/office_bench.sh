#!/bin/sh
# Runs the office server benchmark beside the bare-library floor and prints
# wall seconds, CPU seconds and peak memory of each run.
# Usage: bench/office_bench.sh BUILD_DIR LINES [REPEATS]
# (BUILD_DIR configured with -DTABELKO_OFFICE_BENCH=ON, e.g. build/release)
set -eu
build=$1
[ -x "$build/office_bench" ] || build=$build/office
lines=$2
repeats=${3:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
measure() {
  name=$1
  shift
  /usr/bin/time -f "$name $lines wall %e s cpu %U+%S s peak %M KB" "$@" >/dev/null
  rm -f "$out"/*
}
i=0
while [ "$i" -lt "$repeats" ]; do
  measure floor "$build/office_floor" "$lines" "$out/floor.xlsx"
  measure xlsx "$build/office_bench" xlsx "$lines" "$out"
  measure docx "$build/office_bench" docx "$lines" "$out"
  i=$((i + 1))
done
