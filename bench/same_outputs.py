#!/usr/bin/python3
"""Shows that two builds of Tabelko write the same bytes from the same
inputs: the page compared whole with cmp, and the workbook and the document
part by part (the sheet XML among them), each part's bytes after taking it
out of the archive.  Only the workbook's creation and change times
(docProps/core.xml) may differ, and are compared without them.  The
document's archive, which the program writes itself, is compared whole as
well, with its entries' MS-DOS times masked.

The inputs: bench/gen_input.py's layouts (UTF-8, UTF-8 with a BOM, Shift_JIS,
every section in blocks, typed values), the content cases of tests/content,
the examples, the driver fuzzer's seeds, and lines made to stress the line
reader and the field rule (a 4 MB line of 2 million fields, a 1 MB field,
line ends of every kind across the read buffer's edges, quoted fields with
doubled quotes).  Each runs in C.UTF-8 and, where the system has it, in
ja_JP.SJIS.

    bench/same_outputs.py BEFORE-BINARY AFTER-BINARY

Prints one line per input and output, and ends with status 1 at the first
difference, naming the part (the two files are kept in the work folder).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = "/usr/bin/python3"
TIMES = re.compile(rb"<dcterms:(created|modified)[^>]*>[^<]*</dcterms:\1>")


def generated(folder):
    gen = os.path.join(ROOT, "bench", "gen_input.py")
    layouts = {
        "gen_html.txt": ["--lines", "30000", "--sections", "html"],
        "gen_sjis.txt": ["--lines", "30000", "--sections", "html", "--cp932"],
        "gen_blocks.txt": ["--lines", "6000", "--sections", "html,excel,word", "--block-lines", "700"],
        "gen_blocks_sjis.txt": ["--lines", "3000", "--sections", "word,html,excel", "--block-lines", "500",
                                "--cp932"],
        "gen_typed.txt": ["--lines", "3000", "--sections", "excel,html", "--typed"],
    }
    paths = []
    for name, options in layouts.items():
        path = os.path.join(folder, name)
        subprocess.run([PYTHON, gen, "-o", path] + options, check=True)
        paths.append(path)
    bom = os.path.join(folder, "gen_bom.txt")
    with open(bom, "wb") as out, open(paths[0], "rb") as plain:
        out.write(b"\xef\xbb\xbf" + plain.read())
    return paths + [bom]


def crafted(folder):
    cases = {
        "many_fields.txt": b"[HTML]\r\n[DATA]\r\n" + b"a," * 2000000 + b"\r\n" + b"1 2\t3,,\"x\"\"y\"\r\n",
        "long_field.txt": b"[HTML]\r\n[DATA]\r\nx," + b"\xe6\x9d\xb1" * 350000 + b",\"q\"\"" + b"z" * 700000
        + b"\"\r\n[WORD]\r\n[DATA]\r\n" + b"w" * 100000 + b",v\r\n",
        "line_ends.txt": b"".join(b"[HTML]\r\n[DATA]\r\n" if i == 0 else
                                  b"f%d,\"g\"\"%d\",%d" % (i, i, i * 7) + [b"\r\n", b"\n", b"\r", b"\r\r\n"][i % 4]
                                  + b" " * (i % 37) for i in range(40000)) + b"\x1a" + b"after,the,end\r\n",
        "nul_and_ctrl.txt": b"[EXCEL]\r\n[DATA]\r\na\x00b,c\r\n\x01x\x1fy,\"q\x00r\"\r\n[HTML]\r\n[DATA]\r\n"
        + b"\"unclosed,a b\r\n12, 0x1F ,$7D5,-0,+5, 007\r\n",
    }
    paths = []
    for name, data in cases.items():
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        paths.append(path)
    return paths


def copied(folder):
    sources = []
    for sub in ("tests/content", "examples"):
        d = os.path.join(ROOT, sub)
        sources += [os.path.join(d, n) for n in sorted(os.listdir(d)) if n.endswith(".txt")]
    seeds = os.path.join(ROOT, "fuzz", "corpus", "driver_fuzzer")
    sources += [os.path.join(seeds, n) for n in sorted(os.listdir(seeds))]
    paths = []
    for source in sources:
        path = os.path.join(folder, "%s_%s.txt" % (os.path.basename(os.path.dirname(source)),
                                                   os.path.splitext(os.path.basename(source))[0]))
        shutil.copyfile(source, path)
        paths.append(path)
    return paths


def locales():
    found = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.lower().split()
    return ["C.UTF-8"] + (["ja_JP.SJIS"] if "ja_jp.sjis" in found else [])


def run(binary, path, folder, locale):
    """Runs |binary| on a copy of |path| in |folder|; the outputs by kind."""
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(path))
    shutil.copyfile(path, copy)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(LC_ALL=locale, HOME=folder, TMPDIR=folder)
    done = subprocess.run([binary, copy], cwd=folder, env=env, stdin=subprocess.DEVNULL, capture_output=True)
    base = os.path.splitext(copy)[0]
    outputs = {ext: base + ext for ext in (".HTM", ".xlsx", ".docx") if os.path.exists(base + ext)}
    return done.returncode, done.stderr.replace(folder.encode(), b"FOLDER"), outputs


def parts(path):
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


def archive_without_times(path):
    """The bytes of the archive at |path| with every entry's MS-DOS time and
    date, local and central, set to zero."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    with zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            data[info.header_offset + 10:info.header_offset + 14] = bytes(4)
        at = archive.start_dir
        for _ in archive.infolist():
            data[at + 12:at + 16] = bytes(4)
            at += 46 + int.from_bytes(data[at + 28:at + 30], "little") + \
                int.from_bytes(data[at + 30:at + 32], "little") + int.from_bytes(data[at + 32:at + 34], "little")
    return bytes(data)


def same(before, after, what):
    """Compares two outputs; the first difference ends the run."""
    if what == ".HTM":
        return subprocess.run(["cmp", "-s", before, after]).returncode == 0, "the page (cmp)"
    a, b = parts(before), parts(after)
    if sorted(a) != sorted(b):
        return False, "the list of parts"
    for name in sorted(a):
        x, y = a[name], b[name]
        if name == "docProps/core.xml":
            x, y = TIMES.sub(b"", x), TIMES.sub(b"", y)
        if x != y:
            return False, name
    if what == ".docx" and archive_without_times(before) != archive_without_times(after):
        return False, "the archive's bytes"
    return True, ", ".join(sorted(a)) + (" and the archive's bytes" if what == ".docx" else "")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    before, after = (os.path.realpath(p) for p in sys.argv[1:])
    work = tempfile.mkdtemp(prefix="tabelko-same-")
    inputs = os.path.join(work, "inputs")
    os.makedirs(inputs)
    paths = generated(inputs) + crafted(inputs) + copied(inputs)
    compared = 0
    for locale in locales():
        for path in paths:
            name = "%s.%s" % (os.path.basename(path), locale)
            status_a, err_a, out_a = run(before, path, os.path.join(work, "before", name), locale)
            status_b, err_b, out_b = run(after, path, os.path.join(work, "after", name), locale)
            if (status_a, err_a, sorted(out_a)) != (status_b, err_b, sorted(out_b)):
                sys.exit("%s: the runs differ: status %d against %d, messages %r against %r, outputs %s against %s"
                         % (name, status_a, status_b, err_a, err_b, sorted(out_a), sorted(out_b)))
            for what in sorted(out_a):
                ok, detail = same(out_a[what], out_b[what], what)
                if not ok:
                    sys.exit("%s: %s differs in %s (kept in %s)" % (name, what, detail, work))
                compared += 1
                print("same  %-40s %-5s %s" % (name, what, detail))
    shutil.rmtree(work)
    print("%d outputs of %d inputs in %d locales: every one the same" % (compared, len(paths), len(locales())))


if __name__ == "__main__":
    main()
