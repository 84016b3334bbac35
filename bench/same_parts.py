#!/usr/bin/python3
"""Tells whether two outputs hold the same bytes: for an .xlsx or .docx,
part by part (every part present in both, each part's bytes equal; the ZIP
container itself may differ, since it records times); for any other file,
the whole file.  The creation and modification times in docProps/core.xml
are the only bytes allowed to differ.

    bench/same_parts.py BEFORE AFTER [PART ...]

With PART names, only those parts are compared.  Exits 0 when the same,
1 with the differences listed otherwise.
"""

import re
import sys
import zipfile

TIMES = re.compile(rb"(<dcterms:(created|modified)[^>]*>)[^<]*(</dcterms:\2>)")


def parts(path):
    if not zipfile.is_zipfile(path):
        with open(path, "rb") as f:
            return {"": f.read()}
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in z.namelist()}


def comparable(name, data):
    return TIMES.sub(rb"\1\3", data) if name == "docProps/core.xml" else data


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    before, after = parts(sys.argv[1]), parts(sys.argv[2])
    wanted = sys.argv[3:] or sorted(set(before) | set(after))
    differences = []
    for name in wanted:
        if name not in before or name not in after:
            differences.append("%s: only in %s" % (name, sys.argv[1] if name in before else sys.argv[2]))
            continue
        a, b = comparable(name, before[name]), comparable(name, after[name])
        if a != b:
            at = first_difference(a, b)
            differences.append("%s: %d and %d bytes, first difference at byte %d: %r / %r"
                               % (name or "file", len(a), len(b), at, a[at:at + 40], b[at:at + 40]))
    for line in differences:
        print(line)
    if not differences:
        print("same: %s (%d parts)" % (sys.argv[2], len(wanted)))
    sys.exit(1 if differences else 0)


if __name__ == "__main__":
    main()
