#!/usr/bin/python3
"""A plain csv-module script that writes the same HTML page as a Tabelko run
over the [HTML] sections of an input: the reference that the benchmark
measures Tabelko against.

It knows what the generated inputs use: section headers, [DATA] lines, the
settings TITLE_NAME, TITLE_SHOW, HEADER_SHOW and DATA_AUTO, and fields split
by the csv module (which agrees with Tabelko on lines whose unquoted fields
hold no blanks).

    bench/csv_to_html.py input.txt page.htm [--encoding cp932]
"""

import argparse
import csv
import os
import re

TAGS = ("[HTML]", "[EXCEL]", "[WORD]")
DECIMAL = re.compile(r" *([+-]?[0-9]+)")
HEXADECIMAL = re.compile(r" *(?:0x|0X|\$|x|X)([0-9A-Fa-f]+)")


def integer_text(text):
    """The value of an integer text as a 32-bit integer, or None."""
    match = DECIMAL.fullmatch(text)
    if match:
        value = int(match.group(1))
        return value if -(1 << 31) <= value < (1 << 31) else None
    match = HEXADECIMAL.fullmatch(text)
    if match:
        value = int(match.group(1), 16)
        if value >= 1 << 32:
            return None
        return value - (1 << 32) if value >= 1 << 31 else value
    return None


def counts_as_number(field):
    if len(field) == 1:
        return "0" <= field <= "9"
    return len(field) >= 2 and field[0] != "0" and integer_text(field) not in (None, 0)


def convert(source, page, encoding):
    title = os.path.splitext(os.path.basename(source))[0]
    settings = {}
    section = None
    in_settings = False
    header_pending = False
    table_open = False
    with open(source, encoding=encoding, newline="") as lines, \
            open(page, "w", encoding=encoding, newline="") as out:

        def line(text):
            out.write(text + "\r\n")

        for row in csv.reader(lines):
            if not row:
                continue
            if len(row) == 1 and row[0] in TAGS:
                section = row[0]
                settings = {"TITLE_NAME": title, "TITLE_SHOW": "1", "HEADER_SHOW": "1", "DATA_AUTO": "1"}
                in_settings = True
                if section == "[HTML]" and not table_open:
                    line("<TITLE>%s</TITLE>" % title)
                    line("<BODY><CENTER>")
                continue
            if len(row) == 1 and row[0] == "[DATA]":
                in_settings = False
                header_pending = True
                if section == "[HTML]":
                    if table_open:
                        line("</TABLE>")
                        line("<BR>")
                    if settings["TITLE_SHOW"] == "1":
                        line(settings["TITLE_NAME"])
                    line('<TABLE BORDER="1">')
                    table_open = True
                continue
            if in_settings:
                key, equals, value = ",".join(row).partition("=")
                if equals:
                    settings[key.strip().upper()] = value.strip()
                continue
            if section != "[HTML]":
                continue
            header = settings["HEADER_SHOW"] == "1" and header_pending
            auto = settings["DATA_AUTO"] == "1"
            cells = "".join(
                ('<TD ALIGN="RIGHT">' if auto and counts_as_number(field) else "<TD>") + field + "</TD>"
                for field in row)
            line(("  <TR BGCOLOR=#F0A050>" if header else "  <TR>") + cells + "</TR>")
            header_pending = False
        if table_open:
            line("</TABLE>")
            line("</CENTER></BODY>")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("input")
    parser.add_argument("page")
    parser.add_argument("--encoding", default="utf-8")
    args = parser.parse_args()
    convert(args.input, args.page, args.encoding)


if __name__ == "__main__":
    main()
