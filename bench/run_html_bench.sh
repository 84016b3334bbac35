#!/bin/sh
# The HTML run against `cat` of the same file and against a plain Python
# csv-module script writing the same page, plus peak memory at N and 2N lines.
#
#   bench/run_html_bench.sh [lines]        (default 1000000)
#
# Environment: BENCH_DIR (default build/bench; the inputs and pages go there,
# about 1 GB for the default size), RUNS (default 20, runs of the fast
# commands), PY_RUNS (default 5, runs of the pair with the Python script).
# The ratios come from commands timed side by side in one hyperfine call;
# the summary is printed and kept in $BENCH_DIR/summary.md.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-1000000}
dir=${BENCH_DIR:-$root/build/bench}
runs=${RUNS:-20}
py_runs=${PY_RUNS:-5}
python=/usr/bin/python3

cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target tabelko
bin=$root/build/release/tabelko

mkdir -p "$dir"
input() {
  file="$dir/html_$1.txt"
  [ -s "$file" ] || "$python" bench/gen_input.py --lines "$1" --sections html -o "$file"
  echo "$file"
}
in1=$(input "$lines")
in2=$(input $((lines * 2)))
page1="${in1%.txt}.HTM"
py_page="$dir/python_page.htm"

# No viewer is started without a graphical session; the run only converts.
unset DISPLAY WAYLAND_DISPLAY || true
export LC_ALL=C.UTF-8

echo "== the same page from both"
"$bin" "$in1"
"$python" bench/csv_to_html.py "$in1" "$py_page"
cmp "$page1" "$py_page"
ls -l "$in1" "$page1"

echo "== Tabelko against cat ($runs runs each)"
hyperfine --warmup 2 --runs "$runs" --export-json "$dir/cat.json" \
  -n cat "cat '$in1'" \
  -n "cat > copy" "cat '$in1' > '$dir/copy.txt'" \
  -n tabelko "'$bin' '$in1'"

echo "== Tabelko against the Python script ($py_runs runs each)"
hyperfine --warmup 1 --runs "$py_runs" --export-json "$dir/python.json" \
  -n tabelko "'$bin' '$in1'" \
  -n python "'$python' bench/csv_to_html.py '$in1' '$py_page'"

echo "== peak memory"
peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
mem_cat=$(peak cat "$in1")
mem1=$(peak "$bin" "$in1")
mem2=$(peak "$bin" "$in2")
mem_py=$(peak "$python" bench/csv_to_html.py "$in1" "$py_page")

"$python" - "$dir" "$lines" "$mem_cat" "$mem1" "$mem2" "$mem_py" <<'PY' | tee "$dir/summary.md"
import json, sys
d, lines, mem_cat, mem1, mem2, mem_py = sys.argv[1], int(sys.argv[2]), *map(int, sys.argv[3:])
def load(name):
    return {r["command"]: r for r in json.load(open("%s/%s.json" % (d, name)))["results"]}
cat, py = load("cat"), load("python")
def row(r):
    return "| %s | %.3f | %.3f | %.3f |" % (r["command"], r["median"], r["min"], r["user"] + r["system"])
print("Input: %d data lines.\n" % lines)
print("| command | median s | min s | mean user+sys s |")
print("|---|---|---|---|")
for r in list(cat.values()) + list(py.values()):
    print(row(r))
t_cat = cat["tabelko"]["median"] / cat["cat"]["median"]
t_copy = cat["tabelko"]["median"] / cat["cat > copy"]["median"]
p = py["python"]["median"] / py["tabelko"]["median"]
print()
print("- Tabelko / cat (medians, same hyperfine call): %.1fx (goal: at most 2x)" % t_cat)
print("- Tabelko / cat > copy: %.1fx" % t_copy)
print("- Python / Tabelko (medians, same hyperfine call): %.1fx (goal: at least 20x)" % p)
print("- Peak RSS: cat %d KiB; Tabelko %d KiB at %d lines, %d KiB at %d lines (%+.1f%%); Python %d KiB"
      % (mem_cat, mem1, lines, mem2, 2 * lines, 100.0 * (mem2 - mem1) / mem1, mem_py))
PY
