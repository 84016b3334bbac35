#!/bin/sh
# Tabelko's workbook and document beside their floors, side by side: for
# each kind, in every round, the floor program, a build before and a build
# after run one after the other on the same generated input, each output
# removed before its run.  Prints CPU time (perf stat task-clock: median
# and minimum of the rounds) and peak memory of each, with the ratios to
# the floor, and checks first that the outputs are what they must be: the
# two builds' outputs the same part by part, the floor's sheet or document
# XML the same as the after build's.
#
#   bench/office_floors.sh BEFORE AFTER FLOORS LINES [ROUNDS] [KINDS]
#
# BEFORE and AFTER are tabelko programs, FLOORS the folder holding the
# floors (floor_workbook and floor_document of a release build configured
# with -DTABELKO_OFFICE_BENCH=ON, or workbook_floor and document_floor),
# KINDS "workbook document" by default.  The
# inputs (bench/gen_input.py, ten fields a line) and outputs live in
# BENCH_DIR (default build/bench).  The machine's load average is printed
# with the figures, since CPU time still moves with it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
before=$1 after=$2 floors=$3 lines=$4 rounds=${5:-7} kinds=${6:-workbook document}
dir=${BENCH_DIR:-$root/build/bench}
# A floor is FLOORS/floor_KIND or FLOORS/KIND_floor, whichever is there.
floor_of() {
  for candidate in "$floors/floor_$1" "$floors/$1_floor"; do
    [ -x "$candidate" ] && { echo "$candidate"; return; }
  done
  echo "no floor_$1 or $1_floor in $floors: build it (see above)" >&2
  exit 2
}
for kind in $kinds; do floor_of "$kind" >/dev/null; done
mkdir -p "$dir"
times=$(mktemp)
trap 'rm -f "$times" "$times.perf" "$times.time"' EXIT
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY || true

input_for() { # kind -> input path
  section=excel
  [ "$1" = document ] && section=word
  file="$dir/${section}_$lines.txt"
  [ -s "$file" ] || /usr/bin/python3 "$root/bench/gen_input.py" --lines "$lines" --sections "$section" -o "$file"
  echo "$file"
}
ext_for() { if [ "$1" = document ]; then echo docx; else echo xlsx; fi; }
part_for() { if [ "$1" = document ]; then echo word/document.xml; else echo xl/worksheets/sheet1.xml; fi; }

# One run of |name| (floor, before, after) for |kind|, its output left in OUT.
run() {
  kind=$1 name=$2 out=$3
  input=$(input_for "$kind")
  base=${input%.*}
  rm -f "$base.$(ext_for "$kind")" "$base ("*")."* "$out"
  case $name in
    floor) set -- "$(floor_of "$kind")" "$input" "$out" ;;
    before) set -- "$before" "$input" ;;
    after) set -- "$after" "$input" ;;
  esac
  # time(1) inside perf: its peak is the program's alone, not perf's.
  perf stat -x, -e task-clock -o "$times.perf" -- /usr/bin/time -f "%M" -o "$times.time" "$@" >/dev/null 2>&1
  [ "$name" = floor ] || mv "$base.$(ext_for "$kind")" "$out"
  cpu=$(awk -F, '$3 == "task-clock" { print $1 }' "$times.perf")
  echo "$kind $name $cpu $(cat "$times.time")" >>"$times"
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for kind in $kinds; do
  ext=$(ext_for "$kind")
  for name in floor before after; do run "$kind" "$name" "$dir/check_$name.$ext"; done
  /usr/bin/python3 "$root/bench/same_parts.py" "$dir/check_before.$ext" "$dir/check_after.$ext" ||
    { echo "the two builds wrote different ${kind}s" >&2; exit 1; }
  /usr/bin/python3 "$root/bench/same_parts.py" "$dir/check_floor.$ext" "$dir/check_after.$ext" "$(part_for "$kind")" ||
    { echo "the floor did not write the same cells" >&2; exit 1; }
  rm -f "$dir"/check_*."$ext"
done
: >"$times"
i=0
while [ "$i" -lt "$rounds" ]; do
  for kind in $kinds; do
    for name in floor before after; do run "$kind" "$name" "$dir/bench_out.$(ext_for "$kind")"; done
  done
  i=$((i + 1))
done
rm -f "$dir"/bench_out.*
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$times" "$lines" "$rounds" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    kind, name, cpu, peak = line.split()
    rows.setdefault((kind, name), []).append((float(cpu), int(peak)))
print("%s lines, %s rounds; CPU ms (perf stat task-clock), peak KB (time -f %%M)" % (sys.argv[2], sys.argv[3]))
print("| kind | program | CPU median | CPU min | / floor (median) | / floor (min) | peak KB |")
print("|---|---|---|---|---|---|---|")
for kind in sorted({k for k, _ in rows}, reverse=True):
    floor = [c for c, _ in rows[(kind, "floor")]]
    for name in ("floor", "before", "after"):
        runs = rows[(kind, name)]
        cpu = [c for c, _ in runs]
        print("| %s | %s | %.0f | %.0f | %.3f | %.3f | %d |" % (
            kind, name, statistics.median(cpu), min(cpu), statistics.median(cpu) / statistics.median(floor),
            min(cpu) / min(floor), max(p for _, p in runs)))
PY
