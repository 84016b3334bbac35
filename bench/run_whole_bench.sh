#!/bin/sh
# The whole program per target: Tabelko converting a spreadsheet-only, a
# document-only and a page-only input, side by side in each round with the
# bare-library floor (a C program writing the same number of cells with
# libxlsxwriter in constant-memory mode).  Prints wall seconds, CPU seconds
# and peak memory of every run.
#
#   bench/run_whole_bench.sh [lines] [rounds]     (default 100000 3)
#
# BENCH_DIR (default build/bench) holds the inputs and outputs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-100000}
rounds=${2:-3}
dir=${BENCH_DIR:-$root/build/bench}
python=/usr/bin/python3

cd "$root"
cmake --preset release -DTABELKO_OFFICE_BENCH=ON >/dev/null
cmake --build --preset release -j2 --target tabelko office_floor
bin=$root/build/release/tabelko
floor=$(find "$root/build/release" -name office_floor -type f | head -n 1)

mkdir -p "$dir"
for target in excel word html; do
  file="$dir/whole_${target}_$lines.txt"
  [ -s "$file" ] || "$python" bench/gen_input.py --lines "$lines" --sections "$target" -o "$file"
done

unset DISPLAY WAYLAND_DISPLAY || true
export LC_ALL=C.UTF-8
measure() {
  name=$1
  shift
  /usr/bin/time -f "$name $lines lines: wall %e s, cpu %U+%S s, peak %M KB" "$@" >/dev/null
}
clean() { rm -f "$dir"/whole_*_"$lines".xlsx "$dir"/whole_*_"$lines".docx "$dir"/whole_*_"$lines".HTM "$dir"/floor.xlsx; }
i=0
while [ "$i" -lt "$rounds" ]; do
  clean
  measure floor "$floor" "$lines" "$dir/floor.xlsx"
  measure "tabelko [EXCEL]" "$bin" "$dir/whole_excel_$lines.txt"
  measure "tabelko [WORD]" "$bin" "$dir/whole_word_$lines.txt"
  measure "tabelko [HTML]" "$bin" "$dir/whole_html_$lines.txt"
  i=$((i + 1))
done
clean
