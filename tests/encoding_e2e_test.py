"""Runs the real program on the same sectioned content in Shift_JIS, UTF-8
and UTF-8 with a BOM, with CR LF and with LF line ends, under a UTF-8 and a
Shift_JIS locale, and reads back the workbook, the document and the page.

    python3 encoding_e2e_test.py path/to/tabelko
"""
import os
import subprocess
import sys
import tempfile

import docx
import openpyxl

NAME = "売上"  # the default title comes from the file name
CONTENT = [
    "[EXCEL]", "[DATA]", "品名,数量", "りんご,12",
    "[WORD]", "[DATA]", "品名,数量", "みかん,3",
    "[HTML]", "[DATA]", "品名,数量", "東京,5",
]
PAGE = [
    "<TITLE>売上</TITLE>", "<BODY><CENTER>", "売上", '<TABLE BORDER="1">',
    "  <TR BGCOLOR=#F0A050><TD>品名</TD><TD>数量</TD></TR>",
    '  <TR><TD>東京</TD><TD ALIGN="RIGHT">5</TD></TR>',
    "</TABLE>", "</CENTER></BODY>",
]
ENCODINGS = {"cp932": "cp932", "utf-8": "utf-8", "utf-8 with BOM": "utf-8-sig"}
LINE_ENDS = {"CR LF": "\r\n", "LF": "\n"}
# Locale and the encoding of its file names.
LOCALES = {"C.UTF-8": "utf-8", "ja_JP.UTF-8": "utf-8", "ja_JP.SJIS": "cp932"}

failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(name)
        print("FAILED:", name, detail, file=sys.stderr)


def run(binary, folder, locale, name_bytes):
    env = {"LC_ALL": locale, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    return subprocess.run([binary, name_bytes], cwd=folder, env=env, capture_output=True, timeout=60)


def sheet_texts(path):
    with open(path, "rb") as f:  # the readers take no byte paths
        sheet = openpyxl.load_workbook(f).worksheets[0]
    return sorted(str(cell.value) for _, cell in sheet._cells.items() if cell.value is not None)


def document_texts(path):
    with open(path, "rb") as f:
        document = docx.Document(f)
    paragraphs = [p.text for p in document.paragraphs if p.text]
    rows = [[cell.text for cell in row.cells] for table in document.tables for row in table.rows]
    return paragraphs, rows


def one_case(binary, folder, encoding, line_end, locale):
    case = "%s, %s, %s" % (encoding, line_end, locale)
    codec = ENCODINGS[encoding]
    name = NAME.encode(LOCALES[locale])
    folder = os.path.join(folder, case.replace(", ", "_").replace(" ", "-").replace(".", "-").encode())
    os.mkdir(folder)
    with open(os.path.join(folder, name + b".txt"), "wb") as f:
        f.write(LINE_ENDS[line_end].join(CONTENT).encode(codec) + LINE_ENDS[line_end].encode())
    result = run(binary, folder, locale, name + b".txt")
    check(case + ": exit 0", result.returncode == 0, result.stderr.decode(errors="replace"))
    check(case + ": no message", result.stderr == b"", result.stderr.decode(errors="replace"))

    outputs = {ext: os.path.join(folder, name + ext) for ext in (b".HTM", b".xlsx", b".docx")}
    for ext, path in outputs.items():
        check(case + ": wrote " + ext.decode(), os.path.exists(path))
    if failures and failures[-1].startswith(case + ": wrote"):
        return
    with open(outputs[b".HTM"], "rb") as f:
        page = f.read()
    # A UTF-8 page declares its character set first, after the mark.
    head = ['<meta charset="UTF-8">'] if codec != "cp932" else []
    check(case + ": page bytes", page == "".join(line + "\r\n" for line in head + PAGE).encode(codec), page)
    expected_cells = sorted(["売上", "品名", "数量", "りんご", "12"])
    cells = sheet_texts(outputs[b".xlsx"])
    check(case + ": workbook cells", cells == expected_cells, cells)
    paragraphs, rows = document_texts(outputs[b".docx"])
    check(case + ": document title", paragraphs == ["売上"], paragraphs)
    check(case + ": document table", rows == [["品名", "数量"], ["みかん", "3"]], rows)


def stray_lead_byte_pairs(binary, folder):
    # In Shift_JIS a lead byte takes the comma after it, whatever the locale.
    for locale in LOCALES:
        path = os.path.join(folder, ("stray-" + locale).encode())
        os.mkdir(path)
        with open(os.path.join(path, b"s.txt"), "wb") as f:
            f.write(b"[HTML]\r\n[DATA]\r\n\x81,a,b\r\n\x93\x8c\x8b\x9e,\x95\x5c\r\n")
        check("stray lead byte, %s: exit 0" % locale, run(binary, path, locale, b"s.txt").returncode == 0)
        with open(os.path.join(path, b"s.HTM"), "rb") as f:
            page = f.read()
        check("stray lead byte pairs, " + locale,
              b"<TR BGCOLOR=#F0A050><TD>\x81,a</TD><TD>b</TD></TR>" in page, page)
        check("double-byte text kept, " + locale, b"<TD>\x93\x8c\x8b\x9e</TD><TD>\x95\x5c</TD>" in page, page)


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="tabelko-encoding-") as folder:
        folder = folder.encode()
        for encoding in ENCODINGS:
            for line_end in LINE_ENDS:
                for locale in LOCALES:
                    one_case(binary, folder, encoding, line_end, locale)
        stray_lead_byte_pairs(binary, folder)
    print("%d failed" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
