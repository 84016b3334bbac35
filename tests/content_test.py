"""Runs the real program on one input of tests/content and compares what the
readers find in the workbook, the document and the page with the facts
written beside the input.

    python3 content_test.py PROGRAM CASE.txt      compare with CASE.facts
    python3 content_test.py PROGRAM CASE.txt --print   print the facts found

A case runs in the C.UTF-8 locale, or in ja_JP.SJIS when its name ends in
".sjis.txt" (the input and the page are then Shift_JIS; the facts UTF-8), or
in de_DE.UTF-8, whose numbers have a decimal comma, when it ends in ".de.txt".
When it ends in ".browser.txt" the page is also served by a local web server
(python3 -m http.server, which names no character set) to headless Chromium,
and the facts hold a section "[browser]": the title and the table rows as the
browser read them.

CASE.facts holds a section per output, "[xlsx]", "[docx]" and "[HTM]", each
with the lines that office/tests/read_office.py prints for the
workbook and the document, and the page's own lines.  An output without a
section must not be written.  Every .xlsx and .docx must also pass the
schemas (ooxml_check.py).  Blank lines and lines starting with "#" are
comments.
"""
import difflib
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, "..", "office", "tests", "read_office.py")
sys.path.insert(0, HERE)
import ooxml_check  # noqa: E402

OUTPUTS = ("xlsx", "docx", "HTM")


def locale_of(case):
    """The locale a case runs in and the encoding of its page."""
    if case.endswith(".sjis.txt"):
        return ("ja_JP.SJIS", "cp932")
    if case.endswith(".de.txt"):
        return ("de_DE.UTF-8", "utf-8")
    return ("C.UTF-8", "utf-8")


def run_program(program, case, folder):
    """Runs |program| on a copy of |case| in |folder|; the copy's path."""
    input_path = os.path.join(folder, os.path.basename(case))
    shutil.copyfile(case, input_path)
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale_of(case)[0]}
    result = subprocess.run([program, os.path.basename(case)], cwd=folder, env=environment,
                            capture_output=True, text=True)
    if result.returncode != 0 or result.stderr:
        raise SystemExit(f"the program exited {result.returncode}:\n{result.stderr}")
    return input_path


def read_office(kind, path):
    result = subprocess.run(["/usr/bin/python3", READER, kind, path], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit(f"the reader failed on {path}:\n{result.stderr}")
    return result.stdout.splitlines()


def read_page(path, encoding):
    with open(path, "rb") as page:
        data = page.read()
    if data and not data.endswith(b"\r\n"):
        raise SystemExit(f"{path}: the last line has no CR LF")
    lines = data.split(b"\r\n")[:-1] if data else []
    if any(b"\n" in line or b"\r" in line for line in lines):
        raise SystemExit(f"{path}: a line end other than CR LF")
    return [line.decode(encoding) for line in lines]


def facts_found(input_path, encoding):
    """The facts of every output beside |input_path|, by section."""
    stem = os.path.splitext(input_path)[0]
    folder = os.path.dirname(input_path)
    expected_names = {os.path.basename(input_path)} | {os.path.basename(f"{stem}.{kind}") for kind in OUTPUTS}
    strays = sorted(set(os.listdir(folder)) - expected_names)
    if strays:
        raise SystemExit(f"files that should not be there: {strays}")
    facts = []
    for kind in OUTPUTS:
        path = f"{stem}.{kind}"
        if not os.path.exists(path):
            continue
        facts.append(f"[{kind}]")
        facts += read_page(path, encoding) if kind == "HTM" else read_office(kind, path)
    return facts


class PageRows(html.parser.HTMLParser):
    """The title and each table row ("row a|b") of a document."""

    def __init__(self):
        super().__init__()
        self.lines, self.cells, self.text, self.inside = [], [], "", None

    def handle_starttag(self, tag, attrs):
        if tag in ("title", "td"):
            self.inside, self.text = tag, ""

    def handle_endtag(self, tag):
        if tag == "title":
            self.lines.append("title " + self.text)
        elif tag == "td":
            self.cells.append(self.text)
        elif tag == "tr":
            self.lines.append("row " + "|".join(self.cells))
            self.cells = []
        if tag == self.inside:
            self.inside = None

    def handle_data(self, data):
        if self.inside:
            self.text += data


def browser_facts(folder, page):
    """The page as headless Chromium reads it from a local web server."""
    browser = shutil.which("chromium-headless-shell") or shutil.which("chromium")
    if not browser:
        raise SystemExit("no headless Chromium: run scripts/setup.sh")
    server = subprocess.Popen(["/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
                              cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = re.search(r" port (\d+) ", server.stdout.readline()).group(1)
        with tempfile.TemporaryDirectory(prefix="tabelko-browser-") as profile:
            shown = subprocess.run([browser, "--no-sandbox", "--disable-gpu", "--user-data-dir=" + profile,
                                    "--dump-dom", "http://127.0.0.1:%s/%s" % (port, page)],
                                   capture_output=True, timeout=120)
    finally:
        server.terminate()
        server.wait()
    rows = PageRows()
    rows.feed(shown.stdout.decode("utf-8"))
    return ["[browser]"] + rows.lines


def facts_expected(case):
    with open(os.path.splitext(case)[0] + ".facts", encoding="utf-8") as expected:
        return [line.rstrip("\n") for line in expected if line.strip() and not line.startswith("#")]


def main():
    program, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="tabelko-content-") as folder:
        input_path = run_program(program, case, folder)
        found = facts_found(input_path, locale_of(case)[1])
        problems = ooxml_check.check([folder])
        if case.endswith(".browser.txt"):
            found += browser_facts(folder, os.path.basename(os.path.splitext(input_path)[0]) + ".HTM")
    expected = found if sys.argv[3:] == ["--print"] else facts_expected(case)
    if expected is found:
        print("\n".join(found))
    diff = list(difflib.unified_diff(expected, found, "expected", "found", lineterm=""))
    for line in diff + problems:
        print(line)
    return 1 if diff or problems else 0


if __name__ == "__main__":
    sys.exit(main())
