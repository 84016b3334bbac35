#!/bin/sh
# Two builds of Tabelko on one input, run in turn (before, after, before,
# after, ...) so that a machine whose load drifts weighs on both alike.
# Prints the medians of wall, user and system seconds of each, and the
# median and minimum of its CPU time (perf stat task-clock, which time(1)'s
# 10 ms ticks are too coarse for), with the after / before ratio.  The
# outputs are removed before every run.  The locale is LC_ALL (C.UTF-8 when
# unset).  With --terminal both run on a pseudo-terminal (through
# script(1)), where the progress line is drawn.
#
#   bench/compare_builds.sh BEFORE-BINARY AFTER-BINARY INPUT [rounds] [--terminal]
#
# Instructions, which the load of the machine does not move, are counted with
#   valgrind --tool=callgrind --callgrind-out-file=/dev/null BINARY INPUT
set -eu
before=$1 after=$2 input=$3 rounds=${4:-9} terminal=${5:-}
base=${input%.*}
times=$(mktemp)
trap 'rm -f "$times" "$times.time" "$times.perf"' EXIT
export LC_ALL=${LC_ALL:-C.UTF-8}
unset DISPLAY WAYLAND_DISPLAY || true

clean() { rm -f "$base.HTM" "$base".xlsx "$base".docx "$base ("*").xlsx" "$base ("*").docx"; }
i=0
while [ "$i" -lt "$rounds" ]; do
  for name in before after; do
    eval bin=\$$name
    clean
    if [ "$terminal" = --terminal ]; then
      set -- script -qec "'$bin' '$input'" /dev/null
    else
      set -- "$bin" "$input"
    fi
    /usr/bin/time -f "%e %U %S" -o "$times.time" \
      perf stat -x, -e task-clock -o "$times.perf" -- "$@" >/dev/null 2>&1
    cpu=$(awk -F, '$3 == "task-clock" { print $1 }' "$times.perf")
    echo "$name $(cat "$times.time") $cpu" >>"$times"
  done
  i=$((i + 1))
done
clean
/usr/bin/python3 - "$times" "$input" "$rounds" "$terminal" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, *values = line.split()
    rows.setdefault(name, []).append([float(v) for v in values])
print("%s, %s rounds%s:" % (sys.argv[2], sys.argv[3], ", on a terminal" if sys.argv[4] else ""))
for name in ("before", "after"):
    runs = rows[name]
    med = lambda k: statistics.median(r[k] for r in runs)
    print("  %-6s wall %.3f s  user %.3f s  system %.3f s  CPU median %.1f ms, min %.1f ms"
          % (name, med(0), med(1), med(2), med(3), min(r[3] for r in runs)))
cpu = {n: [r[3] for r in rows[n]] for n in rows}
print("  CPU after / before: median %+.1f%%, min %+.1f%%"
      % (100 * (statistics.median(cpu["after"]) / statistics.median(cpu["before"]) - 1),
         100 * (min(cpu["after"]) / min(cpu["before"]) - 1)))
PY
