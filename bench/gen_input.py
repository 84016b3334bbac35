#!/usr/bin/python3
"""Writes a large sectioned input for the benchmarks, the same bytes for the
same arguments.

Every data line has ten fields of about 85 bytes in all: words, numbers,
codes with leading zeros, a quoted field holding a comma, Japanese text,
negative and decimal numbers, and a last field that is a digit, a zero code
or a hexadecimal number.  The lines are shared out over the sections asked
for, in order, each section with one block or with a new block every
--block-lines lines; the first line of every block is a header line.
With --typed the fields are the values a spreadsheet types instead: dates,
times, dates with times and percentages, beside a count, a word and Japanese
text.

    bench/gen_input.py --lines 1000000 -o big.txt
    bench/gen_input.py --lines 1000 --sections html,excel,word --cp932 -o small.txt
"""

import argparse
import random
import sys

WORDS = [
    "apple", "banana", "cherry", "delta", "engine", "falcon", "garden", "harbor",
    "island", "jigsaw", "kettle", "lantern", "meadow", "nickel", "orange", "pepper",
    "quartz", "ribbon", "saddle", "timber", "umbrella", "velvet", "walnut", "yellow",
    "zipper", "market", "silver", "copper", "planet", "rocket",
]
JAPANESE = [
    "東京", "大阪", "名古屋", "札幌", "福岡", "横浜", "神戸", "京都", "仙台", "広島",
    "株式会社", "商品", "価格", "在庫", "注文", "売上", "りんご", "みかん", "表計算", "ソフト",
]
HEADER = "name,count,code,place,city,delta,ratio,item,area,flag"
TYPED_HEADER = "day,start,end,logged,rate,share,day2,count,item,area"
TAGS = {"html": "[HTML]", "excel": "[EXCEL]", "word": "[WORD]"}


def last_field(rng):
    pick = rng.random()
    if pick < 0.5:
        return str(rng.randrange(10))
    if pick < 0.7:
        return "0" + str(rng.randrange(10))
    return "$" + format(rng.randrange(1, 1 << 16), "X")


def data_line(rng):
    return ",".join([
        rng.choice(WORDS),
        str(rng.randrange(100000)),
        "%06d" % rng.randrange(10000),
        '"%s, %s"' % (rng.choice(WORDS), rng.choice(WORDS)),
        rng.choice(JAPANESE) + rng.choice(JAPANESE),
        str(-rng.randrange(1, 100000)),
        "%d.%02d" % (rng.randrange(1000), rng.randrange(100)),
        rng.choice(WORDS),
        rng.choice(JAPANESE),
        last_field(rng),
    ])


def typed_line(rng):
    def date(sep):
        return sep.join([str(rng.randrange(1990, 2031)), str(rng.randrange(1, 13)), str(rng.randrange(1, 29))])
    return ",".join([
        date("/"),
        "%d:%02d" % (rng.randrange(24), rng.randrange(60)),
        "%d:%02d:%02d" % (rng.randrange(24), rng.randrange(60), rng.randrange(60)),
        '"%s %d:%02d"' % (date("/"), rng.randrange(24), rng.randrange(60)),
        "%d%%" % rng.randrange(1, 200),
        "%d.%d%%" % (rng.randrange(1, 100), rng.randrange(10)),
        date("-"),
        str(rng.randrange(100000)),
        rng.choice(WORDS),
        rng.choice(JAPANESE),
    ])


def block_sizes(total, block_lines):
    if block_lines <= 0:
        return [total]
    sizes = [block_lines] * (total // block_lines)
    if total % block_lines:
        sizes.append(total % block_lines)
    return sizes


def generate(out, lines, sections, block_lines, seed, typed=False):
    rng = random.Random(seed)
    header, line = (TYPED_HEADER, typed_line) if typed else (HEADER, data_line)
    share, extra = divmod(lines, len(sections))
    for index, section in enumerate(sections):
        count = share + (1 if index < extra else 0)
        out.write(TAGS[section] + "\r\n")
        out.write("TITLE_NAME=Bench %s\r\n" % section)
        for size in block_sizes(count, block_lines):
            out.write("[DATA]\r\n")
            if size == 0:
                continue
            out.write(header + "\r\n")
            for _ in range(size - 1):
                out.write(line(rng) + "\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", type=int, default=1000000, help="data lines in all (default 1000000)")
    parser.add_argument("--sections", default="html", help="comma-separated: html, excel, word (default html)")
    parser.add_argument("--block-lines", type=int, default=0, help="start a new block every N lines (0: one block)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--cp932", action="store_true", help="write Shift_JIS (code page 932) instead of UTF-8")
    parser.add_argument("--typed", action="store_true", help="dates, times and percentages instead of the usual fields")
    parser.add_argument("-o", "--output", help="output file (default: standard output)")
    args = parser.parse_args()

    sections = [s.strip().lower() for s in args.sections.split(",") if s.strip()]
    unknown = [s for s in sections if s not in TAGS]
    if unknown or not sections:
        parser.error("unknown section kind: %s" % ", ".join(unknown or ["(none)"]))

    encoding = "cp932" if args.cp932 else "utf-8"
    if args.output:
        out = open(args.output, "w", encoding=encoding, newline="", buffering=1 << 20)
    else:
        out = open(sys.stdout.fileno(), "w", encoding=encoding, newline="", buffering=1 << 20, closefd=False)
    with out:
        generate(out, args.lines, sections, args.block_lines, args.seed, args.typed)


if __name__ == "__main__":
    main()
