#!/bin/sh
# Whether two builds of Tabelko write the same workbooks and documents: each
# runs on a set of generated inputs (one block, a new block every 500 lines,
# excel and word sections mixed, typed values, Shift_JIS) and the examples;
# every part of each .docx (but docProps/core.xml, which holds the time of
# writing) and the sheet XML of each .xlsx are unpacked and compared with
# cmp.  The packages themselves may differ (their entries' times, the
# deflated bytes).
#
#   bench/same_office_output.sh BEFORE-BINARY AFTER-BINARY [LINES]
#
# LINES (default 20000) data lines each generated input.  Exits 0 when every
# part is the same, 1 naming those that are not.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
before=$1 after=$2 lines=${3:-20000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY || true

gen() { /usr/bin/python3 "$root/bench/gen_input.py" --lines "$lines" "$@"; }
mkdir "$dir/in"
gen --sections excel,word -o "$dir/in/one_block.txt"
gen --sections excel,word --block-lines 500 -o "$dir/in/many_blocks.txt"
gen --sections word,excel,word,excel --block-lines 3000 -o "$dir/in/mixed.txt"
gen --sections excel,word --typed -o "$dir/in/typed.txt"
gen --sections excel,word --block-lines 700 --cp932 -o "$dir/in/shift_jis.txt"
cp "$root/examples/"*.txt "$dir/in/"

# Runs |binary| on every input in a folder of its own; the outputs stay there.
run() {
  mkdir "$dir/$1"
  cp "$dir/in/"*.txt "$dir/$1/"
  for input in "$dir/$1/"*.txt; do "$2" "$input" >/dev/null 2>&1 || true; done
}
run before "$before"
run after "$after"

different=0 compared=0
for package in "$dir/before/"*.xlsx "$dir/before/"*.docx; do
  [ -e "$package" ] || continue
  name=$(basename "$package")
  if [ ! -e "$dir/after/$name" ]; then
    echo "only before: $name"
    different=1
    continue
  fi
  rm -rf "$dir/a" "$dir/b"
  /usr/bin/python3 -m zipfile -e "$package" "$dir/a"
  /usr/bin/python3 -m zipfile -e "$dir/after/$name" "$dir/b"
  case $name in
    *.xlsx) parts=xl/worksheets/sheet1.xml ;;
    *) parts=$(cd "$dir/a" && find . -type f ! -path ./docProps/core.xml | sort) ;;
  esac
  for part in $parts; do
    if [ -f "$dir/b/$part" ] && cmp -s "$dir/a/$part" "$dir/b/$part"; then
      compared=$((compared + 1))
    else
      echo "different: $name $part: $(cmp "$dir/a/$part" "$dir/b/$part" 2>&1 | head -n 1)"
      different=1
    fi
  done
done
for package in "$dir/after/"*.xlsx "$dir/after/"*.docx; do
  [ -e "$package" ] && [ ! -e "$dir/before/$(basename "$package")" ] && { echo "only after: $(basename "$package")"; different=1; }
done
[ "$compared" -gt 0 ] || { echo "no workbook or document was written" >&2; exit 1; }
[ "$different" -eq 0 ] && echo "same: $compared parts compared with cmp"
exit "$different"
