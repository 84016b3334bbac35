#!/usr/bin/env python3
"""Tabelko beside the same-cells floors: the page, the workbook and the
document from inputs of bench/gen_input.py, each against a bare C program
doing only the unavoidable work on the same cells (bench/page_floor.c,
workbook_floor.c, document_floor.c); a UTF-8 input without a BOM against the
same input with one; and, with --before, an earlier build of Tabelko run in
the same rounds, with the Shift_JIS page and the typed-values workbook.

Every figure is CPU time (perf stat task-clock) over rounds that run the
commands of a row one after the other, so that a machine whose load drifts
weighs on all of them alike: medians and minima, and the ratios of both.
Peak memory is the resident set of one run (/usr/bin/time).  The load
average is printed before and after.

With --profile LINES, the workbook and the document of LINES lines and
their floors run once each under callgrind instead: instructions, those of
the content check of the saved file (VerifyArchive, the large part's
inflation, CRC and scan included) and of the scan alone, the ratios that a
busy machine cannot disturb.

Before any figure is taken the floors are checked: the page floor's page
must equal Tabelko's (cmp), the workbook floor's cells Tabelko's (values,
types, number formats and fills of a 2,000-line sample, read with openpyxl),
and the document floor must deflate exactly Tabelko's word/document.xml (its
CRC-32 against the archive's).  The page is also measured against the floor
that syncs its page before closing it, as Tabelko does before a page takes
its name.  Beside the BOM pair, the encoding decision that an input without
a BOM needs is timed alone (bench/encoding_scan.cpp), with the reads it
makes, so that its share of the run shows without the noise of two runs.

    bench/floors.py                          # 100,000 and 1,000,000 lines
    bench/floors.py --before /tmp/tabelko-before --rounds 21
    bench/floors.py --parts page,bom --memory-lines 100000,1000000,10000000
    bench/floors.py --profile 100000

BENCH_DIR (default build/bench) holds the inputs and outputs: some GB for
the default sizes.  The release preset is configured with TABELKO_BENCH=ON
and built first.  The script needs only Python's standard library; the
tools it runs come with scripts/setup.sh --bench (perf, GNU time, valgrind,
and python3-openpyxl for /usr/bin/python3, which reads the workbook
floor's cells).
"""

import argparse
import filecmp
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
ENV = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
ENV["LC_ALL"] = "C.UTF-8"


def run(argv, **kw):
    return subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, env=ENV, **kw)


def build():
    run(["cmake", "--preset", "release", "-DTABELKO_BENCH=ON"], cwd=ROOT, stdout=subprocess.DEVNULL)
    run(["cmake", "--build", "--preset", "release", "-j2", "--target", "tabelko", "page_floor", "workbook_floor",
         "document_floor", "encoding_scan"], cwd=ROOT)
    return os.path.join(ROOT, "build", "release")


class Inputs:
    """The generator's inputs, made once and kept in BENCH_DIR."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def get(self, kind, lines):
        path = os.path.join(self.folder, "floors_%s_%d.txt" % (kind, lines))
        if os.path.exists(path):
            return path
        if kind == "bom":
            with open(path + ".part", "wb") as out, open(self.get("page", lines), "rb") as plain:
                out.write(b"\xef\xbb\xbf")
                shutil.copyfileobj(plain, out, 1 << 20)
        elif kind == "page" and lines > 1000000 and lines % 1000000 == 0:
            self.repeat(self.get("page", 1000000), lines // 1000000, path + ".part")
        else:
            options = {"page": ["--sections", "html"], "sjis": ["--sections", "html", "--cp932"],
                       "workbook": ["--sections", "excel"], "document": ["--sections", "word"],
                       "typed": ["--sections", "excel", "--typed"]}[kind]
            run([PYTHON, os.path.join(ROOT, "bench", "gen_input.py"), "--lines", str(lines), "-o", path + ".part"]
                + options)
        os.rename(path + ".part", path)
        return path

    @staticmethod
    def repeat(source, times, target):
        """The data lines of |source| |times| over, under its own head."""
        with open(source, "rb") as f:
            lines = f.read().split(b"\r\n")
        head, data = lines[:4], [line for line in lines[4:] if line]
        with open(target, "wb") as out:
            out.write(b"\r\n".join(head) + b"\r\n")
            body = b"\r\n".join(data) + b"\r\n"
            for _ in range(times):
                out.write(body)


def outputs_of(path):
    base = os.path.splitext(path)[0]
    return [base + ext for ext in (".HTM", ".xlsx", ".docx")]


def clean(path):
    for name in outputs_of(path):
        if os.path.exists(name):
            os.remove(name)


class Command:
    """One command of a row: what it runs and what it leaves to remove."""

    def __init__(self, name, argv, leaves=()):
        self.name, self.argv, self.leaves = name, argv, leaves

    def prepare(self):
        for path in self.leaves:
            if os.path.exists(path):
                os.remove(path)


def cpu_ms(command):
    command.prepare()
    with tempfile.NamedTemporaryFile(mode="r", suffix=".perf") as perf:
        run(["perf", "stat", "-x", ",", "-e", "task-clock", "-o", perf.name, "--"] + command.argv,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for line in perf:
            fields = line.strip().split(",")
            if len(fields) > 2 and fields[2].startswith("task-clock"):
                return float(fields[0])
    raise RuntimeError("perf stat gave no task-clock for %s" % command.argv)


def peak_kb(command):
    command.prepare()
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as times:
        run(["/usr/bin/time", "-f", "%M", "-o", times.name] + command.argv, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        return int(times.read().split()[-1])


def rounds_of(commands, rounds):
    """CPU ms of every command, the commands of a round one after the other."""
    times = {c.name: [] for c in commands}
    for _ in range(rounds):
        for c in commands:
            times[c.name].append(cpu_ms(c))
    for c in commands:
        c.prepare()
    return times


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def ms(values):
    return "%.0f (min %.0f)" % (statistics.median(values), min(values))


def ratio(top, bottom):
    return "%.2f (min %.2f)" % (statistics.median(top) / statistics.median(bottom), min(top) / min(bottom))


def check_page(tabelko, floor, path):
    clean(path)
    run([tabelko, path])
    page = os.path.splitext(path)[0] + ".HTM"
    floor_page = page + ".floor"
    run([floor, path, floor_page])
    if not filecmp.cmp(page, floor_page, shallow=False):
        sys.exit("the page floor's page differs from Tabelko's: cmp %s %s" % (page, floor_page))
    os.remove(floor_page)
    clean(path)


# Run under the setup's Python, which has openpyxl: one line per cell that
# holds a value or a fill.
SHEET_CELLS = r"""
import sys
try:
    import openpyxl
except ImportError:
    sys.exit("reading the workbooks' cells needs openpyxl: scripts/setup.sh --bench installs python3-openpyxl")
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in sheet.iter_rows():
    for c in row:
        if c.value is not None or c.fill.fill_type:
            print(c.coordinate, repr((c.value, c.data_type, c.number_format, c.fill.fill_type, c.fill.fgColor.rgb)))
"""


def sheet_cells(path):
    out = run([PYTHON, "-c", SHEET_CELLS, path], stdout=subprocess.PIPE).stdout.decode()
    return dict(line.split(" ", 1) for line in out.splitlines())


def check_workbook(tabelko, floor, inputs):
    path = inputs.get("workbook", 2000)
    clean(path)
    run([tabelko, path])
    ours = os.path.splitext(path)[0] + ".xlsx"
    theirs = ours + ".floor.xlsx"
    run([floor, path, theirs])
    a, b = sheet_cells(ours), sheet_cells(theirs)
    differ = sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))
    if differ:
        sys.exit("the workbook floor's cells differ from Tabelko's, first at %s: %r against %r"
                 % (differ[0], a.get(differ[0]), b.get(differ[0])))
    os.remove(theirs)
    clean(path)


def document_xml(tabelko, path):
    """Tabelko's word/document.xml for |path|, taken out once, and its CRC-32."""
    xml = os.path.splitext(path)[0] + ".document.xml"
    clean(path)
    run([tabelko, path])
    with zipfile.ZipFile(os.path.splitext(path)[0] + ".docx") as archive:
        crc = archive.getinfo("word/document.xml").CRC
        if not os.path.exists(xml):
            with archive.open("word/document.xml") as part, open(xml + ".part", "wb") as out:
                shutil.copyfileobj(part, out, 1 << 20)
            os.rename(xml + ".part", xml)
    clean(path)
    return xml, crc


def instructions(argv, functions):
    """Instructions of one run of |argv| under callgrind: in all, and in each
    of |functions| with what it calls (0 when it never ran)."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + argv,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                   stdout=subprocess.PIPE).stdout.decode(errors="replace")
    counts = {}
    for name in ["PROGRAM TOTALS"] + functions:
        found = re.search(r"^\s*([\d,]+) \([^)]*\)\s+(?:\S*:)?%s" % re.escape(name), text, re.M)
        counts[name] = int(found.group(1).replace(",", "")) if found else 0
    return counts


def profile(tabelko, floors, inputs, lines):
    """The workbook and the document against their floors, in instructions."""
    check, scan = "tabelko::office::VerifyArchive(", "tabelko::office::XmlScan::Feed("
    print()
    print("Instructions (callgrind), %s lines, one run each:" % number(lines))
    print()
    print("| work | Tabelko | of which the check | of which the scan | floor | Tabelko / floor |"
          " without the check / floor | the check / Tabelko |")
    print("|---|---|---|---|---|---|---|---|")
    for work in ("workbook", "document"):
        path = inputs.get(work, lines)
        clean(path)
        if work == "workbook":
            floor_argv = [floors["workbook"], path, os.path.splitext(path)[0] + ".floor.xlsx"]
        else:
            xml, _ = document_xml(tabelko, path)
            floor_argv = [floors["document"], xml, xml + ".deflate"]
        ours = instructions([tabelko, path], [check, scan])
        clean(path)
        theirs = instructions(floor_argv, [])["PROGRAM TOTALS"]
        total = ours["PROGRAM TOTALS"]
        print("| %s | %.2f G | %.2f G | %.2f G | %.2f G | %.2f | %.2f | %.1f %% |"
              % (work, total / 1e9, ours[check] / 1e9, ours[scan] / 1e9, theirs / 1e9, total / theirs,
                 (total - ours[check]) / theirs, 100.0 * ours[check] / total))


def number(n):
    return "{:,}".format(n)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", default="100000,1000000", help="data lines of each input (default 100000,1000000)")
    parser.add_argument("--rounds", type=int, default=11, help="rounds of the page rows (default 11)")
    parser.add_argument("--office-rounds", type=int, default=5, help="rounds of the workbook and document rows")
    parser.add_argument("--parts", default="page,bom,workbook,document", help="which rows (default all)")
    parser.add_argument("--memory-lines", default="100000,1000000",
                        help="sizes of the page's peak memory (10000000 is made from ten times the 1M lines)")
    parser.add_argument("--before", help="an earlier build of tabelko, run in the same rounds")
    parser.add_argument("--profile", type=int, metavar="LINES",
                        help="instead: the workbook and the document of LINES lines under callgrind")
    args = parser.parse_args()

    sizes = [int(n) for n in args.lines.split(",")]
    parts = set(args.parts.split(","))
    release = build()
    tabelko = os.path.join(release, "tabelko")
    floors = {name: os.path.join(release, name + "_floor") for name in ("page", "workbook", "document")}
    inputs = Inputs(os.environ.get("BENCH_DIR", os.path.join(ROOT, "build", "bench")))
    builds = [("Tabelko", tabelko)] + ([("before", os.path.realpath(args.before))] if args.before else [])
    if args.profile:
        print("Load average at the start: %s" % load())
        profile(tabelko, floors, inputs, args.profile)
        print()
        print("Load average at the end: %s" % load())
        return

    print("Load average at the start: %s" % load())
    if "page" in parts:
        for n in sizes:
            check_page(tabelko, floors["page"], inputs.get("page", n))
    if "workbook" in parts:
        check_workbook(tabelko, floors["workbook"], inputs)

    rows = []  # (work, lines, {name: times}, memory text)
    for n in sizes:
        if "page" in parts:
            path = inputs.get("page", n)
            page = os.path.splitext(path)[0] + ".HTM"
            commands = [Command(name, [binary, path], outputs_of(path)) for name, binary in builds]
            commands.append(Command("floor", [floors["page"], path, page + ".floor"], [page + ".floor"]))
            # Tabelko syncs its page before it takes the page's name.
            commands.append(Command("floor synced", [floors["page"], "--synced", path, page + ".synced"],
                                    [page + ".synced"]))
            rows.append(("page", n, rounds_of(commands, args.rounds), commands))
        if "workbook" in parts:
            path = inputs.get("workbook", n)
            book = os.path.splitext(path)[0] + ".floor.xlsx"
            commands = [Command(name, [binary, path], outputs_of(path)) for name, binary in builds]
            commands.append(Command("floor", [floors["workbook"], path, book], [book]))
            rows.append(("workbook", n, rounds_of(commands, args.office_rounds), commands))
        if "document" in parts:
            path = inputs.get("document", n)
            xml, crc = document_xml(tabelko, path)
            deflated = xml + ".deflate"
            out = run([floors["document"], xml, deflated], stdout=subprocess.PIPE).stdout.decode().strip()
            if int(out, 16) != crc:
                sys.exit("the document floor did not deflate Tabelko's document.xml (CRC %s, not %08x)" % (out, crc))
            commands = [Command(name, [binary, path], outputs_of(path)) for name, binary in builds]
            commands.append(Command("floor", [floors["document"], xml, deflated], [deflated]))
            rows.append(("document", n, rounds_of(commands, args.office_rounds), commands))

    print()
    before = " | before" if args.before else ""
    print("| work | lines | Tabelko CPU ms%s | floor CPU ms | Tabelko / floor%s | peak memory Tabelko / floor |"
          % (before, " | before / floor" if args.before else ""))
    print("|---|---|---|---|---|---|%s" % ("---|---|" if args.before else ""))
    for work, n, times, commands in rows:
        floor = next(c for c in commands if c.name == "floor")
        memory = "%.1f / %.1f MB" % (peak_kb(commands[0]) / 1024, peak_kb(floor) / 1024)
        cells = [work, number(n), ms(times["Tabelko"])]
        if args.before:
            cells.append(ms(times["before"]))
        cells += [ms(times["floor"]), ratio(times["Tabelko"], times["floor"])]
        if args.before:
            cells.append(ratio(times["before"], times["floor"]))
        cells.append(memory)
        print("| " + " | ".join(cells) + " |")

    if "page" in parts:
        print()
        print("Page peak memory (one run each): " + ", ".join(
            "%s lines %.1f MB" % (number(n), peak_kb(Command("t", [tabelko, p], outputs_of(p))) / 1024)
            for n, p in ((n, inputs.get("page", n)) for n in (int(m) for m in args.memory_lines.split(",")))))

    pairs = [("page, %s lines: Tabelko / the floor that syncs its page too" % number(n), times["Tabelko"],
              times["floor synced"]) for work, n, times, _ in rows if work == "page"]
    scans = []  # (lines, times) of the encoding decision alone
    if "bom" in parts:
        scanner = os.path.join(release, "encoding_scan")
        for n in sizes:
            plain, bom = inputs.get("page", n), inputs.get("bom", n)
            commands = []
            for name, binary in builds:
                commands.append(Command(name + " without BOM", [binary, plain], outputs_of(plain)))
                commands.append(Command(name + " with BOM", [binary, bom], outputs_of(bom)))
            # The encoding decision that an input without BOM costs, alone:
            # the scan, its reads, and the bare program's start to take off.
            for mode in ("scan", "read", "none"):
                commands.append(Command("encoding " + mode, [scanner, mode, plain], []))
            times = rounds_of(commands, args.rounds)
            for name, _ in builds:
                pairs.append(("%s: UTF-8 without BOM / with BOM, %s lines" % (name, number(n)),
                              times[name + " without BOM"], times[name + " with BOM"]))
            scans.append((n, times))
    if args.before:
        n = max(sizes)
        for kind, what, rounds in (("sjis", "page, Shift_JIS", args.rounds),
                                   ("typed", "typed-values workbook", args.office_rounds)):
            lines = n if kind != "typed" else min(n, 100000)
            path = inputs.get(kind, lines)
            commands = [Command(name, [binary, path], outputs_of(path)) for name, binary in builds]
            times = rounds_of(commands, rounds)
            pairs.append(("%s, %s lines: Tabelko / before" % (what, number(lines)), times["Tabelko"], times["before"]))
    if pairs:
        print()
        print("| pair | first CPU ms | second CPU ms | first / second |")
        print("|---|---|---|---|")
        for what, first, second in pairs:
            print("| %s | %s | %s | %s |" % (what, ms(first), ms(second), ratio(first, second)))
    if scans:
        print()
        print("The encoding decision alone (bench/encoding_scan, medians less the bare program's start):")
        for n, times in scans:
            start = statistics.median(times["encoding none"])
            scan = statistics.median(times["encoding scan"]) - start
            reads = statistics.median(times["encoding read"]) - start
            whole = statistics.median(times["Tabelko without BOM"])
            print("- %s lines: the scan %.1f ms, of which its reads %.1f ms; %.1f %% of Tabelko's run of the input"
                  " without BOM" % (number(n), scan, reads, 100 * scan / whole))

    print()
    print("Load average at the end: %s; %d rounds (workbook and document: %d)"
          % (load(), args.rounds, args.office_rounds))


if __name__ == "__main__":
    main()
