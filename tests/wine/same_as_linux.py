"""Compares the workbooks and documents that Tabelko.exe's built-in servers
saved under Wine with what the Linux program writes for the same inputs, part
by part, and has LibreOffice read every one of them back to the input's fields.

    python3 same_as_linux.py LINUX_PROGRAM FOLDER

FOLDER holds one folder per case, each with one input (*.txt) and what
Tabelko.exe saved beside it.  The Linux program runs on a copy of each input
(C.UTF-8, where a legacy input is read as Shift_JIS, as the Japanese ANSI
code page reads it); both must have saved the same files under the same
names.  Parts must be equal byte for byte, except where they must differ:
docProps/core.xml holds the moment the workbook was made.  LibreOffice's
reading must hold, in order, every field of the input's Excel blocks that is
text (has a letter and is not a number) and every field of its Word blocks
(fields cut as the program cuts them: by commas and blanks, quotes holding
either).
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

OFFICE = (".xlsx", ".docx")
# The moment a workbook was made, which cannot be the same in two runs.
MOMENT = re.compile(rb"(<dcterms:(?:created|modified) xsi:type=\"dcterms:W3CDTF\">)[^<]*(<)")
SECTION = re.compile(r"\[([A-Z]+)\]")
# A field as the input's lines hold them: in double quotes ("" for one), or
# a run of what is neither a blank, a comma nor a quote.
FIELD = re.compile(r'"((?:[^"]|"")*)"?|([^\x00-\x20,"]+)')


def parts_of(path):
    with zipfile.ZipFile(path) as archive:
        return {name: archive.read(name) for name in archive.namelist()}


def part_differences(windows, linux):
    """What differs between two archives, beyond what must."""
    ours, theirs = parts_of(windows), parts_of(linux)
    if sorted(ours) != sorted(theirs):
        return ["parts %s, Linux %s" % (sorted(ours), sorted(theirs))]
    problems = []
    for name in sorted(ours):
        a, b = ours[name], theirs[name]
        if name == "docProps/core.xml":
            a, b = MOMENT.sub(rb"\1\2", a), MOMENT.sub(rb"\1\2", b)
        if a != b:
            problems.append("%s differs (%d and %d bytes)" % (name, len(ours[name]), len(theirs[name])))
    return problems


def run_linux(program, case_input, folder):
    os.makedirs(folder)
    copy = os.path.join(folder, os.path.basename(case_input))
    shutil.copyfile(case_input, copy)
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": "C.UTF-8"}
    result = subprocess.run([program, os.path.basename(copy)], cwd=folder, env=environment,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    if result.returncode != 0:
        raise SystemExit("%s: the Linux program exited %d: %s" % (case_input, result.returncode,
                                                                result.stderr.decode(errors="replace")))


def decoded(data):
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp932")


def fields_by_kind(case_input):
    """The fields of the input's data lines, by the kind of section they are in."""
    with open(case_input, "rb") as f:
        lines = decoded(f.read()).replace("\r\n", "\n").replace("\r", "\n").split("\n")
    kind, in_data, found = "EXCEL", False, {"EXCEL": [], "WORD": []}
    for line in lines:
        section = SECTION.fullmatch(line.strip())
        if section:
            if section.group(1) == "DATA":
                in_data = True
            else:
                kind, in_data = section.group(1), False
        elif (in_data or "=" not in line) and line and kind in found:
            found[kind].extend(q.replace('""', '"') if q is not None and plain == "" else plain
                               for q, plain in FIELD.findall(line))
    return found


def is_text(field):
    try:
        float(field)
        return False
    except ValueError:
        return any(c.isalpha() for c in field)


def missing_in_order(wanted, seen):
    """The first of |wanted| that |seen| does not hold in that order; None when all are there."""
    at = 0
    for field in wanted:
        while at < len(seen) and seen[at] != field:
            at += 1
        if at == len(seen):
            return field
        at += 1
    return None


def libreoffice_readings(files, folder):
    """What LibreOffice reads in each file: the first sheet's cells, the document's lines."""
    profile = "file://" + os.path.join(folder, "profile")
    readings = {}
    for ext, target in ((".xlsx", "csv:Text - txt - csv (StarCalc):44,34,76,1"), (".docx", "txt:Text (encoded):UTF8")):
        chosen = [f for f in files if f.endswith(ext)]
        if not chosen:
            continue
        out = os.path.join(folder, ext[1:])
        # Copies under plain names, so that names from different cases cannot meet.
        sources = []
        for i, path in enumerate(chosen):
            sources.append(os.path.join(folder, "in-%d%s" % (i, ext)))
            shutil.copyfile(path, sources[-1])
        subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", target,
                        "--outdir", out] + sources, check=True, capture_output=True, timeout=600)
        for path, source in zip(chosen, sources):
            exported = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + target.split(":")[0])
            if not os.path.exists(exported):
                readings[path] = None
                continue
            with open(exported, encoding="utf-8-sig", newline="") as f:
                if ext == ".xlsx":
                    readings[path] = [cell for row in csv.reader(f) for cell in row]
                else:
                    readings[path] = [cell.strip() for line in f.read().splitlines() for cell in line.split("\t")]
    return readings


def main():
    program, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    problems, compared, files = [], 0, {}
    with tempfile.TemporaryDirectory(prefix="tabelko-same-") as work:
        for case in sorted(os.listdir(root)):
            folder = os.path.join(root, case)
            inputs = [n for n in os.listdir(folder) if n.endswith(".txt")]
            if len(inputs) != 1:
                problems.append("%s: %d inputs" % (case, len(inputs)))
                continue
            linux = os.path.join(work, "linux", case)
            run_linux(program, os.path.join(folder, inputs[0]), linux)
            ours = sorted(n for n in os.listdir(folder) if n.endswith(OFFICE))
            theirs = sorted(n for n in os.listdir(linux) if n.endswith(OFFICE))
            if ours != theirs or not ours:
                problems.append("%s: saved %s, Linux %s" % (case, ours, theirs))
                continue
            for name in ours:
                problems += ["%s/%s: %s" % (case, name, p) for p in part_differences(os.path.join(folder, name),
                                                                                    os.path.join(linux, name))]
                files[os.path.join(folder, name)] = os.path.join(folder, inputs[0])
            compared += 1
        if shutil.which("soffice") is None:
            problems.append("LibreOffice (soffice) is not installed")
            readings = {}
        else:
            readings = libreoffice_readings(sorted(files), work)
    read_back = 0
    for path, case_input in sorted(files.items()):
        seen = readings.get(path)
        if seen is None:
            problems.append("%s: LibreOffice could not read it" % path)
            continue
        fields = fields_by_kind(case_input)
        if path.endswith(".xlsx"):
            wanted = [f for f in fields["EXCEL"] if is_text(f)]
        else:  # a document's reading loses the blanks around a cell's text
            wanted = [f.strip() for f in fields["WORD"] if f.strip()]
        lost = missing_in_order(wanted, seen)
        if lost is not None:
            problems.append("%s: LibreOffice does not read %r in its place" % (path, lost))
        else:
            read_back += 1
    for problem in problems:
        print(problem)
    print("%d inputs compared part by part with the Linux program's files; %d of %d files read back by LibreOffice"
          % (compared, read_back, len(files)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
