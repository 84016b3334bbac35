#!/bin/sh
# Two builds of Tabelko on one input, run in turn (before, after, before,
# after, ...) so that both meet the same load, and the medians of wall, user
# and system seconds of each.  The outputs are removed before every run.
# With --terminal both run on a pseudo-terminal (through script(1)), where
# the progress line is drawn.
#
#   bench/compare_builds.sh BEFORE-BINARY AFTER-BINARY INPUT [rounds] [--terminal]
#
# Instructions, which the load of the machine does not move, are counted with
#   valgrind --tool=callgrind --callgrind-out-file=/dev/null BINARY INPUT
set -eu
before=$1 after=$2 input=$3 rounds=${4:-9} terminal=${5:-}
base=${input%.*}
times=$(mktemp)
trap 'rm -f "$times" "$times.one"' EXIT
export LC_ALL=${LC_ALL:-C.UTF-8}
unset DISPLAY WAYLAND_DISPLAY || true

clean() { rm -f "$base.HTM" "$base".xlsx "$base".docx "$base ("*").xlsx" "$base ("*").docx"; }
i=0
while [ "$i" -lt "$rounds" ]; do
  for name in before after; do
    eval bin=\$$name
    clean
    if [ "$terminal" = --terminal ]; then
      /usr/bin/time -f "$name %e %U %S" -o "$times.one" script -qec "'$bin' '$input'" /dev/null >/dev/null
    else
      /usr/bin/time -f "$name %e %U %S" -o "$times.one" "$bin" "$input" >/dev/null 2>&1
    fi
    cat "$times.one" >>"$times"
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
    print("  %-6s wall %.3f s  user %.3f s  system %.3f s" % (name, med(0), med(1), med(2)))
PY
