#!/usr/bin/env python3
"""The real program as a Linux user meets it: the help and the version, the
list of files a run wrote, where its messages go and what they say, its
exit statuses, and the progress of a run, on a pseudo-terminal and in a
graphical session through a stand-in zenity.

Time is an input here, never the machine's speed: runs are told when their
progress shows (TABELKO_PROGRESS_AFTER_MS: at once where a test looks at it,
else never), and the window's Cancel freezes the program until the test has
seen the window end.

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
LONG_LINES = 20000  # about 500 KB: more than one read of the input (256 KiB)

# Notes every dialog in dialogs (its arguments, one a line, then "--");
# the progress window's arguments go to args, what it reads to input.
STAND_IN = r"""#!/bin/sh
d=$(dirname "$0")
if [ "$1" != --progress ]; then
  { printf '%s\n' "$@"; echo --; } >> "$d/dialogs"
  touch "$d/dialogs.done"
  exit 0
fi
echo $$ > "$d/pid.part"
mv "$d/pid.part" "$d/pid"
printf '%s\n' "$@" > "$d/args"
case "$ZENITY_STAND_IN" in
  exit) exit 0 ;;
  stall) exec sleep 600 ;;
  cancel) kill -STOP $PPID; exit 1 ;;  # frozen until the test has seen the window end
esac
cat > "$d/input.part"
mv "$d/input.part" "$d/input"
"""


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


def run(args, cwd, stdout_tty=True, stderr_tty=True, env=None, stdin=subprocess.DEVNULL):
    """Runs the program with standard output and standard error each on one
    pseudo-terminal or a pipe; returns (status, terminal bytes, stdout pipe
    bytes, stderr pipe bytes)."""
    master, slave = os.openpty()
    proc = subprocess.Popen(
        [BINARY] + args, cwd=cwd, stdin=stdin,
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
    env.pop("LANGUAGE", None)
    env["LC_ALL"] = "C.UTF-8"
    # No progress, however slow the machine, but where a test asks for it.
    env["TABELKO_PROGRESS_AFTER_MS"] = "3600000"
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

    def stand_in_zenity(self):
        """A graphical session whose zenity is the stand-in, in bin/."""
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        for name, text in (("zenity", STAND_IN), ("xdg-open", "#!/bin/sh\nexit 0\n")):
            path = os.path.join(self.bin, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env["DISPLAY"] = ":99"
        self.env["PATH"] = self.bin + ":" + self.env.get("PATH", "/usr/bin:/bin")

    def dialogs(self):
        """Every dialog the stand-in was asked for, as its argument lists."""
        path = os.path.join(self.bin, "dialogs")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [block.strip("\n").split("\n") for block in f.read().split("--\n") if block.strip()]

    def run_without_terminal(self, args):
        """No standard stream on a terminal, as from the file manager; the
        output into a file, since a window may hold it open after the run."""
        with tempfile.TemporaryFile() as log:
            done = subprocess.run([BINARY] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=log, env=self.env, timeout=TIMEOUT)
            log.seek(0)
            return done.returncode, log.read()


class HelpAndVersion(Folder):
    def test_options(self):
        usage = "使い方: tabelko [--] ファイル".encode()
        version = ("Tabelko バージョン %s\r\n" % VERSION).encode()
        cases = [
            # args, status, on the terminal (standard output), standard error
            (["--help"], 0, usage, b""),
            (["-h"], 0, usage, b""),
            (["--version"], 0, version, b""),
            (["--verbose"], 2, None, usage),
            (["-"], 2, None, usage),
            # After "--" nothing is an option.
            (["--", "--help"], 1, None, "tabelko: --help: 指定したファイルが存在しません".encode()),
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
        for args, name in ((["--help"], "--help"), (["--", "-x.txt"], "-x")):
            with self.subTest(args=args):
                self.write(args[-1], crlf("[HTML]", "[DATA]", "a"))
                code, terminal, _, _ = run(args, self.dir, env=self.env)
                self.assertEqual(code, 0)
                self.assertNotIn("使い方".encode(), terminal)
                self.assertTrue(os.path.exists(os.path.join(self.dir, name + ".HTM")))

    def test_the_help_in_english_tells_the_exit_statuses(self):
        self.env["LC_ALL"] = "en_US.UTF-8"
        code, terminal, _, _ = run(["--help"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertTrue(terminal.startswith(b"Usage: tabelko [--] FILE\r\n"), terminal)
        for line in (b"Exit status:", b"  130  stopped", b'"tabelko: FILE: message"'):
            self.assertIn(line, terminal)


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
        self.assertIn("tabelko: f.HTM: ファイルへのアクセスが拒否されました\n", stderr.decode())
        self.assertEqual(terminal.decode().splitlines(), ["途中までのブックを保存しました: f.xlsx"])

    def test_silent_when_standard_output_is_no_terminal(self):
        self.write("s.txt", self.ALL)
        code, terminal, out, _ = run(["s.txt"], self.dir, stdout_tty=False, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual((terminal, out), (b"", b""))
        self.assertEqual(sorted(os.listdir(self.dir)), ["s.HTM", "s.docx", "s.txt", "s.xlsx"])


NO_SUCH_FILE = "tabelko: nothing.txt: 指定したファイルが存在しません\n".encode()
# A cell longer than the spreadsheet takes, on the input's fourth line.
LONG_CELL = crlf("[EXCEL]", "[DATA]", "a") + b"x" * 40000 + b"\r\n"


class WhereItSpeaks(Folder):
    """One rule: a terminal gets standard error whatever DISPLAY says; dialogs
    only without a terminal, in a graphical session; else standard error."""

    def setUp(self):
        super().setUp()
        self.stand_in_zenity()
        self.write("long.txt", LONG_CELL)

    def test_a_terminal_with_a_display_gets_no_dialog(self):
        for stdout_tty, stderr_tty in ((True, True), (True, False), (False, True)):
            with self.subTest(stdout_tty=stdout_tty, stderr_tty=stderr_tty):
                code, terminal, _, stderr = run(["nothing.txt"], self.dir, stdout_tty, stderr_tty, self.env)
                self.assertEqual(code, 1)
                self.assertEqual(terminal if stderr_tty else stderr, NO_SUCH_FILE.replace(b"\n", b"\r\n" if stderr_tty else b"\n"))
        code, _, _, stderr = run(["long.txt"], self.dir, stderr_tty=False, env=self.env)
        self.assertEqual(code, 1)
        self.assertEqual(stderr.decode(), "tabelko: long.txt:4: セルの値が長すぎます (40000 文字; 32767 文字まで)\n"
                                          "tabelko: long.xlsx: エラーで中断したため、ブックは途中までです\n")
        self.assertEqual(self.dialogs(), [])

    def test_no_terminal_and_a_display_gets_the_dialog(self):
        code, out = self.run_without_terminal(["nothing.txt"])
        self.assertEqual((code, out), (1, b""))
        code, out = self.run_without_terminal(["long.txt"])
        self.assertEqual((code, out), (1, b""))
        self.assertEqual(self.dialogs(), [
            ["--info", "--no-markup", "--title=tabelko", "--text=nothing.txt: 指定したファイルが存在しません"],
            ["--error", "--no-markup", "--title=アプリケーション エラー",
             "--text=long.txt (4 行目): セルの値が長すぎます (40000 文字; 32767 文字まで)"],
            ["--info", "--no-markup", "--title=tabelko", "--text=long.xlsx: エラーで中断したため、ブックは途中までです"],
        ])

    def test_neither_gets_standard_error(self):
        del self.env["DISPLAY"]
        code, out = self.run_without_terminal(["nothing.txt"])
        self.assertEqual((code, out), (1, NO_SUCH_FILE))
        self.assertEqual(self.dialogs(), [])

    def test_data_on_standard_input_is_no_answer(self):
        # `cat f | tabelko` on a terminal of a desktop session: nothing to ask on.
        home = os.path.join(self.dir, "home")
        os.mkdir(home)
        self.env["HOME"] = home
        self.env.pop("XDG_DATA_HOME", None)
        code, terminal, _, _ = run([], self.dir, env=self.env, stdin=subprocess.PIPE)
        self.assertEqual(code, 2)
        self.assertTrue(terminal.endswith("tabelko: 質問に答える端末も画面もないため、何も変更しません\r\n".encode()),
                        terminal)
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(os.listdir(home), [])


class ExitStatuses(Folder):
    def test_each_exit_status(self):
        self.write("good.txt", crlf("[HTML]", "[DATA]", "a"))
        self.write("long.txt", LONG_CELL)
        os.mkdir(os.path.join(self.dir, "folder.txt"))
        cases = [
            (["good.txt"], 0),
            (["nothing.txt"], 1),
            (["folder.txt"], 1),
            (["long.txt"], 1),  # a failure on the general error path
            (["good.txt", "good.txt"], 2),
            (["nothing.txt", "other.txt"], 2),
            (["--verbose"], 2),
        ]  # 130: WindowProgress.test_cancel_stops_the_run
        for args, status in cases:
            with self.subTest(args=args):
                code, _, _, _ = run(args, self.dir, env=self.env)
                self.assertEqual(code, status)


class MessagesNameTheFile(Folder):
    """In the user's language: Japanese under ja and C, English under any
    other language."""

    JAPANESE = {
        "nothing": "tabelko: nothing.txt: 指定したファイルが存在しません",
        "page": "tabelko: page.HTM: ページの出力先が入力ファイル自身のため書き込みません",
        "long": "tabelko: long.txt:4: セルの値が長すぎます (40000 文字; 32767 文字まで)\n"
                "tabelko: long.xlsx: エラーで中断したため、ブックは途中までです",
        "two": "tabelko: １ファイルしか指定できません",
    }
    ENGLISH = {
        "nothing": "tabelko: nothing.txt: the specified file does not exist",
        "page": "tabelko: page.HTM: not written: the page would replace the input file itself",
        "long": "tabelko: long.txt:4: the cell's value is too long (40000 characters; at most 32767)\n"
                "tabelko: long.xlsx: the run stopped on an error, so the workbook is incomplete",
        "two": "tabelko: only one file can be given",
    }

    def test_in_each_locale(self):
        self.write("page.HTM", crlf("[HTML]", "[DATA]", "a"))
        self.write("long.txt", LONG_CELL)
        args = {"nothing": ["nothing.txt"], "page": ["page.HTM"], "long": ["long.txt"], "two": ["a", "b"]}
        for locale, texts in (("ja_JP.UTF-8", self.JAPANESE), ("C.UTF-8", self.JAPANESE),
                              ("en_US.UTF-8", self.ENGLISH), ("de_DE.UTF-8", self.ENGLISH)):
            self.env["LC_ALL"] = locale
            for case, expected in texts.items():
                with self.subTest(locale=locale, case=case):
                    _, _, _, stderr = run(args[case], self.dir, stderr_tty=False, env=self.env)
                    self.assertEqual(stderr.decode(), expected + "\n")
                    # The incomplete workbook of the "long" case is saved under its name each time.
                    for name in os.listdir(self.dir):
                        if name.endswith(".xlsx"):
                            os.remove(os.path.join(self.dir, name))


READING_LINE = re.compile(rb"\r\xe5\xa4\x89\xe6\x8f\x9b\xe4\xb8\xad big\.txt (\d+)%\x1b\[K")  # 変換中
SAVING = "\r保存中 big.".encode()


class TerminalProgress(Folder):
    def setUp(self):
        super().setUp()
        self.env["TABELKO_PROGRESS_AFTER_MS"] = "0"

    def test_reading_then_each_file_saved_then_erased(self):
        long_input(os.path.join(self.dir, "big.txt"))
        with open(os.path.join(self.dir, "big.txt"), "ab") as f:
            f.write(crlf("[WORD]", "[DATA]", "a,b"))
        code, terminal, _, _ = run(["big.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        shown = [int(p) for p in READING_LINE.findall(terminal)]
        self.assertTrue(shown, terminal[:200])
        self.assertLess(max(shown), 100)
        # The workbook's save cannot be measured: a moving bar; the document's can.
        read = terminal.rfind(b" big.txt ")
        self.assertGreater(terminal.find("\r保存中 big.xlsx [===       ]\x1b[K".encode()), read, terminal[-400:])
        self.assertGreater(terminal.find("\r保存中 big.docx 0%\x1b[K".encode()), read, terminal[-400:])
        # The line is erased before the list of files.
        self.assertTrue(terminal.endswith(b"\r\x1b[K" + "ブックを保存しました: big.xlsx\r\n".encode()
                                          + "文書を保存しました: big.docx\r\n".encode()), terminal[-300:])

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
        self.stand_in_zenity()
        self.env["TABELKO_PROGRESS_AFTER_MS"] = "0"
        self.input = os.path.join(self.dir, "big.txt")

    def run_window(self, mode):
        self.env["ZENITY_STAND_IN"] = mode
        return self.run_without_terminal([self.input])[0]

    def wait_for(self, name):
        path = os.path.join(self.bin, name)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "the stand-in never wrote " + name)
            time.sleep(0.05)
        with open(path) as f:
            return f.read()

    def test_window_shows_each_phase_with_its_percentage_then_100(self):
        long_input(self.input)
        self.assertEqual(self.run_window("record"), 0)
        args = self.wait_for("args").splitlines()
        self.assertEqual(args[:3], ["--progress", "--auto-close", "--title=Tabelko"])
        self.assertTrue(re.fullmatch(r"--text=変換中 big\.txt \d+%", args[3]), args)
        lines = self.wait_for("input").splitlines()
        saving = lines.index("#保存中 big.xlsx")
        reading = lines[:saving]
        self.assertTrue(reading, lines)
        for text, percent in zip(reading[::2], reading[1::2]):
            self.assertEqual(text, "#変換中 big.txt %s%%" % percent)
        shown = [int(p) for p in reading[1::2]]
        self.assertEqual(shown, sorted(shown))
        self.assertLess(shown[-1], 100)
        self.assertEqual(lines[saving:], ["#保存中 big.xlsx", "pulsate:true", "pulsate:false", "100"])

    def test_no_window_when_the_first_section_hides_its_application(self):
        long_input(self.input, "[EXCEL]\r\nDATA_SHOW=0")
        self.assertEqual(self.run_window("record"), 0)
        self.assertFalse(os.path.exists(os.path.join(self.bin, "args")))

    def test_a_window_that_ends_at_once_or_never_reads_changes_nothing(self):
        for mode in ("exit", "stall"):
            with self.subTest(mode=mode):
                for name in ("big.xlsx", "args", "pid"):
                    path = os.path.join(self.dir if name.endswith("xlsx") else self.bin, name)
                    if os.path.exists(path):
                        os.remove(path)
                long_input(self.input)
                self.assertEqual(self.run_window(mode), 0)
                self.wait_for("args")  # the window was started
                if mode == "stall":  # still there, unread, after the run: ended here
                    os.kill(int(self.wait_for("pid")), signal.SIGKILL)
                self.assertTrue(os.path.exists(os.path.join(self.dir, "big.xlsx")))

    def test_cancel_stops_the_run(self):
        """The stand-in freezes the program, then ends as Cancel does; the
        program goes on only once the window's end is there to be seen."""
        long_input(self.input)
        self.env["ZENITY_STAND_IN"] = "cancel"
        with tempfile.TemporaryFile() as log:
            program = subprocess.Popen([BINARY, self.input], cwd=self.dir, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log, env=self.env)
            try:
                window = int(self.wait_for("pid"))
                deadline = time.monotonic() + TIMEOUT
                while process_state(window) not in ("Z", None):  # ended, not yet reaped
                    self.assertLess(time.monotonic(), deadline, "the window never ended")
                    time.sleep(0.02)
                os.kill(program.pid, signal.SIGCONT)
                status = program.wait(timeout=TIMEOUT)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.wait()
            log.seek(0)
            out = log.read()
        self.assertEqual(status, 130, out)
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.txt", "bin"])  # nothing published, nothing hidden
        self.wait_for("dialogs.done")  # shown without waiting for it
        self.assertEqual(self.dialogs(), [[
            "--info", "--no-markup", "--title=tabelko",
            "--text=big.txt: 変換を中止しました (作りかけのブックや文書は保存していません)"]])


def process_state(pid):
    """The state letter of process |pid| (R, S, T, Z...); None when gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


if __name__ == "__main__":
    BINARY = os.path.realpath(sys.argv[1])
    VERSION = sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
