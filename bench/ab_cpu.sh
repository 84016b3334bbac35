#!/bin/sh
# CPU time (perf stat task-clock) of two builds on one input, their runs
# alternating, so that a machine whose load drifts weighs on both alike.
# Prints the median and minimum of each in milliseconds.
#
#   bench/ab_cpu.sh BEFORE AFTER INPUT [LOCALE] [ROUNDS]   (C.UTF-8, 15)
#
# The page beside INPUT is removed before every run.
set -eu
before=$1 after=$2 input=$3 locale=${4:-C.UTF-8} rounds=${5:-15}
page="${input%.*}.HTM"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
unset DISPLAY WAYLAND_DISPLAY || true
i=0
while [ "$i" -lt "$rounds" ]; do
  for name in before after; do
    eval "bin=\$$name"
    rm -f "$page"
    LC_ALL=$locale perf stat -x, -e task-clock "$bin" "$input" 2>&1 >/dev/null |
      awk -F, -v n="$name" '$3 == "task-clock" { print n, $1 }' >>"$out"
  done
  i=$((i + 1))
done
/usr/bin/python3 - "$out" <<'PY'
import statistics, sys
runs = {}
for line in open(sys.argv[1]):
    name, ms = line.split()
    runs.setdefault(name, []).append(float(ms))
b, a = runs["before"], runs["after"]
for name, r in (("before", b), ("after", a)):
    print("%-6s median %7.1f ms  min %7.1f ms  (%d runs)" % (name, statistics.median(r), min(r), len(r)))
print("after / before: median %+.1f%%, min %+.1f%%"
      % (100 * (statistics.median(a) / statistics.median(b) - 1), 100 * (min(a) / min(b) - 1)))
PY
