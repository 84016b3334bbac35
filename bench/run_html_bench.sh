#!/bin/sh
# The HTML run against `cat` of the same file and against a plain Python
# csv-module script writing the same page, plus peak memory at N and 2N lines.
#
#   bench/run_html_bench.sh [lines]        (default 1000000)
#
# Environment: BENCH_DIR (default build/bench; the inputs and pages go there,
# about 1 GB for the default size), RUNS (default 20, runs of the fast
# commands), PY_RUNS (default 5, runs of the pair with the Python script),
# CP932=1 for a Shift_JIS input read in the ja_JP.SJIS locale (double-byte
# stepping) instead of UTF-8 in C.UTF-8, BEFORE=path/to/tabelko to time an
# earlier build side by side with this one in the first call (its CPU time
# alone, runs alternating: bench/compare_builds.sh).
# The ratios come from commands timed side by side in one hyperfine call;
# the summary is printed and kept in $BENCH_DIR/summary_<encoding>.md.  Before each
# timed run the command's output file is removed, so every run writes its
# page (or copy) afresh, as a first conversion does; one more entry times
# Tabelko over the page of its previous run, which the file system must
# empty first.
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

if [ "${CP932:-0}" = 1 ]; then
  kind=cp932 gen_option=--cp932 encoding=cp932 locale=ja_JP.SJIS
else
  kind=utf8 gen_option= encoding=utf-8 locale=C.UTF-8
fi

mkdir -p "$dir"
input() {
  file="$dir/html_${kind}_$1.txt"
  [ -s "$file" ] || "$python" bench/gen_input.py --lines "$1" --sections html $gen_option -o "$file"
  echo "$file"
}
in1=$(input "$lines")
in2=$(input $((lines * 2)))
page1="${in1%.txt}.HTM"
py_page="$dir/python_page.htm"

# No viewer is started without a graphical session; the run only converts.
unset DISPLAY WAYLAND_DISPLAY || true
export LC_ALL=$locale

echo "== the same page from both"
"$bin" "$in1"
"$python" bench/csv_to_html.py --encoding "$encoding" "$in1" "$py_page"
cmp "$page1" "$py_page"
ls -l "$in1" "$page1"

echo "== Tabelko against cat ($runs runs each)"
# The earlier build runs right before this one, under the same conditions.
set --
if [ -n "${BEFORE:-}" ]; then
  set -- --prepare "rm -f '$page1'" -n "tabelko before" "'$BEFORE' '$in1'"
fi
hyperfine --warmup 2 --runs "$runs" --export-json "$dir/cat_$kind.json" \
  --prepare true -n cat "cat '$in1'" \
  --prepare "rm -f '$dir/copy.txt'" -n "cat > copy" "cat '$in1' > '$dir/copy.txt'" \
  "$@" \
  --prepare "rm -f '$page1'" -n tabelko "'$bin' '$in1'" \
  --prepare true -n "tabelko, page replaced" "'$bin' '$in1'"

echo "== Tabelko against the Python script ($py_runs runs each)"
hyperfine --warmup 1 --runs "$py_runs" --export-json "$dir/python_$kind.json" \
  --prepare "rm -f '$page1'" -n tabelko "'$bin' '$in1'" \
  --prepare "rm -f '$py_page'" -n python "'$python' bench/csv_to_html.py --encoding $encoding '$in1' '$py_page'"

echo "== peak memory"
peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}
mem_cat=$(peak cat "$in1")
mem1=$(peak "$bin" "$in1")
mem2=$(peak "$bin" "$in2")
mem_py=$(peak "$python" bench/csv_to_html.py --encoding "$encoding" "$in1" "$py_page")

"$python" - "$dir" "$lines" "$kind" "$mem_cat" "$mem1" "$mem2" "$mem_py" <<'PY' | tee "$dir/summary_$kind.md"
import json, sys
d, lines, kind, mem_cat, mem1, mem2, mem_py = sys.argv[1], int(sys.argv[2]), sys.argv[3], *map(int, sys.argv[4:])
def load(name):
    return {r["command"]: r for r in json.load(open("%s/%s_%s.json" % (d, name, kind)))["results"]}
cat, py = load("cat"), load("python")
def row(call, r):
    return "| %s | %s | %.3f | %.3f | %.3f |" % (call, r["command"], r["median"], r["min"], r["user"] + r["system"])
print("Input: %d data lines, %s.\n" % (lines, kind))
print("| hyperfine call | command | median s | min s | mean user+sys s |")
print("|---|---|---|---|---|")
for r in cat.values():
    print(row("1: against cat", r))
for r in py.values():
    print(row("2: against Python", r))
t_cat = cat["tabelko"]["median"] / cat["cat"]["median"]
t_copy = cat["tabelko"]["median"] / cat["cat > copy"]["median"]
t_replaced = cat["tabelko, page replaced"]["median"] / cat["cat"]["median"]
p = py["python"]["median"] / py["tabelko"]["median"]
print()
print("- Tabelko / cat (medians, same hyperfine call): %.1fx (goal: at most 2x)" % t_cat)
if "tabelko before" in cat:
    print("- Tabelko / the earlier build (medians, same hyperfine call): %+.1f%%"
          % (100.0 * (cat["tabelko"]["median"] / cat["tabelko before"]["median"] - 1)))
print("- Tabelko / cat > copy: %.1fx" % t_copy)
print("- Tabelko over its previous page / cat: %.1fx" % t_replaced)
print("- Python / Tabelko (medians, same hyperfine call): %.1fx (goal: at least 20x)" % p)
print("- Peak RSS: cat %d KiB; Tabelko %d KiB at %d lines, %d KiB at %d lines (%+.1f%%); Python %d KiB"
      % (mem_cat, mem1, lines, mem2, 2 * lines, 100.0 * (mem2 - mem1) / mem1, mem_py))
PY
