#!/usr/bin/env python3
"""The real program as a Linux user meets it: the help and the version, the
list of files a run wrote, and the progress of a long run, on a
pseudo-terminal and in a graphical session through a stand-in zenity.

Usage: terminal_e2e_test.py PATH-TO-TABELKO VERSION
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
VERSION = None
TIMEOUT = 60
LONG_LINES = 30000  # a spreadsheet run of a few seconds in a debug build

STAND_IN = r"""#!/bin/sh
d=$(dirname "$0")
[ "$1" = --progress ] || exit 0
echo $$ > "$d/pid"
printf '%s\n' "$@" > "$d/args"
case "$ZENITY_STAND_IN" in
  exit) exit 0 ;;
  stall) exec sleep 600 ;;
esac
cat > "$d/input.part"
mv "$d/input.part" "$d/input"
"""


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


def run(args, cwd, stdout_tty=True, stderr_tty=True, env=None):
    """Runs the program with standard output and standard error each on one
    pseudo-terminal or a pipe; returns (status, terminal bytes, stdout pipe
    bytes, stderr pipe bytes)."""
    master, slave = os.openpty()
    proc = subprocess.Popen(
        [BINARY] + args, cwd=cwd, stdin=subprocess.DEVNULL,
        stdout=slave if stdout_tty else subprocess.PIPE,
        stderr=slave if stderr_tty else subprocess.PIPE,
        env=env if env is not None else dict(os.environ), start_new_session=True)
    os.close(slave)
    terminal = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: every writer has closed the terminal
            break
        if not chunk:
            break
        terminal += chunk
    os.close(master)
    out, err = proc.communicate(timeout=TIMEOUT)
    return proc.returncode, terminal, out or b"", err or b""


def base_env():
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env["LC_ALL"] = "C.UTF-8"
    return env


def long_input(path, first_section="[EXCEL]"):
    with open(path, "wb") as f:
        f.write(crlf(first_section, "[DATA]", "品目,数量,日付"))
        f.write(b"".join(b"item%d,%d,2024/1/5\r\n" % (i, i) for i in range(LONG_LINES)))


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="tabelko-terminal-")
        self.env = base_env()

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)


class HelpAndVersion(Folder):
    def test_options(self):
        usage = "使い方: tabelko ファイル".encode()
        version = ("Tabelko バージョン %s\r\n" % VERSION).encode()
        cases = [
            # args, status, on the terminal (standard output), standard error
            (["--help"], 0, usage, b""),
            (["-h"], 0, usage, b""),
            (["--version"], 0, version, b""),
            (["--verbose"], 2, None, usage),
            (["-"], 2, None, usage),
        ]
        for args, status, shown, err in cases:
            with self.subTest(args=args):
                code, terminal, _, stderr = run(args, self.dir, stderr_tty=False, env=self.env)
                self.assertEqual(code, status)
                if shown is None:
                    self.assertEqual(terminal, b"")
                elif shown == version:
                    self.assertEqual(terminal, version)
                else:
                    self.assertTrue(terminal.startswith(shown), terminal)
                    self.assertIn(b"README.md", terminal)
                self.assertTrue(stderr.startswith(err), stderr)
                self.assertEqual(os.listdir(self.dir), [])

    def test_a_file_of_that_name_is_converted(self):
        self.write("--help", crlf("[HTML]", "[DATA]", "a"))
        code, terminal, _, _ = run(["--help"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertNotIn("使い方".encode(), terminal)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "--help.HTM")))


class WhatWasWritten(Folder):
    ALL = crlf("[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2", "[HTML]", "[DATA]", "c,3")

    def test_each_file_with_its_path_as_given(self):
        self.write("s.txt", self.ALL)
        self.write("s.xlsx", b"an earlier workbook")
        code, terminal, _, _ = run(["s.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(terminal.decode().splitlines(), [
            "ページを書き出しました: s.HTM",
            "ブックを保存しました: s (2).xlsx",
            "文書を保存しました: s.docx",
        ])
        absolute = os.path.join(self.dir, "s.txt")
        code, terminal, _, _ = run([absolute], "/", env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(terminal.decode().splitlines(), [
            "ページを書き出しました: %s/s.HTM" % self.dir,
            "ブックを保存しました: %s/s (3).xlsx" % self.dir,
            "文書を保存しました: %s/s (2).docx" % self.dir,
        ])

    def test_a_failed_run_lists_what_it_wrote(self):
        self.write("f.txt", crlf("[EXCEL]", "[DATA]", "a,1", "[HTML]", "[DATA]", "c"))
        os.mkdir(os.path.join(self.dir, "f.HTM"))  # the page cannot be created
        code, terminal, _, stderr = run(["f.txt"], self.dir, stderr_tty=False, env=self.env)
        self.assertEqual(code, 1)
        self.assertIn("アプリケーション エラー".encode(), stderr)
        self.assertEqual(terminal.decode().splitlines(), ["途中までのブックを保存しました: f.xlsx"])

    def test_silent_when_standard_output_is_no_terminal(self):
        self.write("s.txt", self.ALL)
        code, terminal, out, _ = run(["s.txt"], self.dir, stdout_tty=False, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual((terminal, out), (b"", b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["s.HTM", "s.docx", "s.txt", "s.xlsx"])


PROGRESS_LINE = re.compile(rb"\r\xe5\xa4\x89\xe6\x8f\x9b\xe4\xb8\xad big\.txt (\d+)%\x1b\[K")  # 変換中


class TerminalProgress(Folder):
    def test_a_long_run_redraws_one_line_and_erases_it(self):
        long_input(os.path.join(self.dir, "big.txt"))
        code, terminal, _, _ = run(["big.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        shown = [int(p) for p in PROGRESS_LINE.findall(terminal)]
        self.assertTrue(shown, terminal[:200])
        self.assertEqual(shown, sorted(shown))
        self.assertLess(shown[-1], 100)
        # The line is erased before the list of files.
        self.assertTrue(terminal.endswith(b"\r\x1b[K" + "ブックを保存しました: big.xlsx\r\n".encode()),
                        terminal[-200:])

    def test_nothing_when_standard_error_is_no_terminal(self):
        long_input(os.path.join(self.dir, "big.txt"))
        code, terminal, _, err = run(["big.txt"], self.dir, stderr_tty=False, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(err, b"")
        self.assertEqual(terminal.decode(), "ブックを保存しました: big.xlsx\r\n")


class WindowProgress(Folder):
    """A graphical session, started from the file manager: no terminal at all."""

    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        for name, text in (("zenity", STAND_IN), ("xdg-open", "#!/bin/sh\nexit 0\n")):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env["DISPLAY"] = ":99"
        self.env["PATH"] = self.bin + ":" + self.env.get("PATH", "/usr/bin:/bin")
        self.input = os.path.join(self.dir, "big.txt")

    def run_without_terminal(self, mode):
        self.env["ZENITY_STAND_IN"] = mode
        # Into a file, not a pipe: the window may hold the program's standard
        # error open after the program has ended.
        with tempfile.TemporaryFile() as log:
            done = subprocess.run([BINARY, self.input], cwd=self.dir, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=log, env=self.env, timeout=TIMEOUT)
        return done.returncode

    def wait_for(self, name):
        path = os.path.join(self.bin, name)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "the stand-in never wrote " + name)
            time.sleep(0.05)
        with open(path) as f:
            return f.read()

    def test_window_arguments_and_percentages_rising_to_100(self):
        long_input(self.input)
        self.assertEqual(self.run_without_terminal("record"), 0)
        self.assertEqual(self.wait_for("args").splitlines(),
                         ["--progress", "--auto-close", "--no-cancel", "--title=tabelko", "--text=変換中 big.txt"])
        shown = [int(line) for line in self.wait_for("input").split()]
        self.assertGreater(len(shown), 1)
        self.assertEqual(shown, sorted(shown))
        self.assertEqual(shown[-1], 100)
        self.assertLess(shown[0], 100)

    def test_no_window_when_the_first_section_hides_its_application(self):
        long_input(self.input, "[EXCEL]\r\nDATA_SHOW=0")
        self.assertEqual(self.run_without_terminal("record"), 0)
        self.assertFalse(os.path.exists(os.path.join(self.bin, "args")))

    def test_a_window_that_ends_at_once_or_never_reads_changes_nothing(self):
        for mode in ("exit", "stall"):
            with self.subTest(mode=mode):
                for name in ("big.xlsx", "args"):
                    path = os.path.join(self.dir if name.endswith("xlsx") else self.bin, name)
                    if os.path.exists(path):
                        os.remove(path)
                long_input(self.input)
                self.assertEqual(self.run_without_terminal(mode), 0)
                self.wait_for("args")  # the window was started
                if mode == "stall":  # still there, unread, after the run: ended here
                    os.kill(int(self.wait_for("pid")), signal.SIGKILL)
                self.assertTrue(os.path.exists(os.path.join(self.dir, "big.xlsx")))


if __name__ == "__main__":
    BINARY = os.path.realpath(sys.argv[1])
    VERSION = sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
