"""Runs the real program on one input of tests/content and has LibreOffice
read the workbook back: every text cell that CASE.facts names must hold the
same text in LibreOffice's CSV export of the sheet.

    python3 libreoffice_test.py PROGRAM CASE.txt

Skipped, with the reason printed, where LibreOffice (soffice) is not
installed.
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from content_test import facts_expected, run_program  # noqa: E402

CELL = re.compile(r"cell ([A-Z]+)([0-9]+) s (.*)")


def column_index(letters):
    index = 0
    for letter in letters:
        index = index * 26 + ord(letter) - ord("A") + 1
    return index - 1


def text_cells(case):
    """The text cells of the [xlsx] section of CASE.facts: (row, column) -> text."""
    cells, in_xlsx = {}, False
    for line in facts_expected(case):
        if line.startswith("["):
            in_xlsx = line == "[xlsx]"
        elif in_xlsx and (match := CELL.fullmatch(line)):
            cells[(int(match.group(2)) - 1, column_index(match.group(1)))] = match.group(3)
    return cells


def libreoffice_rows(workbook, folder):
    """The first sheet as LibreOffice exports it: UTF-8 CSV, comma-separated."""
    profile = "file://" + os.path.join(folder, "profile")
    subprocess.run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to",
                    "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", folder, workbook],
                   check=True, capture_output=True, timeout=300)
    exported = os.path.splitext(os.path.join(folder, os.path.basename(workbook)))[0] + ".csv"
    with open(exported, encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


def main():
    if shutil.which("soffice") is None:
        print("skipped: LibreOffice (soffice) is not installed")
        return 0
    program, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    expected = text_cells(case)
    with tempfile.TemporaryDirectory(prefix="tabelko-libreoffice-") as folder:
        input_path = run_program(program, case, folder)
        rows = libreoffice_rows(os.path.splitext(input_path)[0] + ".xlsx", os.path.join(folder, "export"))
    problems = []
    for (row, column), text in sorted(expected.items()):
        found = rows[row][column] if row < len(rows) and column < len(rows[row]) else None
        if found != text:
            problems.append("row %d column %d: expected %r, LibreOffice read %r" % (row + 1, column + 1, text, found))
    print("\n".join(problems) or "%d text cells read back unchanged" % len(expected))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
