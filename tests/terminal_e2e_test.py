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
if [ "$ZENITY_STAND_IN" = unreachable ]; then  # as zenity ends where DISPLAY names no usable display
  # Each file the test waits for takes its name only when whole.
  { cat "$d/tried" 2>/dev/null; printf '%s\n' "$@"; } > "$d/tried.part"
  mv "$d/tried.part" "$d/tried"
  echo "(zenity): Gtk-WARNING **: cannot open display: $DISPLAY" >&2
  exit 1
fi
if [ "$1" != --progress ]; then
  { printf '%s\n' "$@"; echo --; } >> "$d/dialogs"
  touch "$d/dialogs.done"
  exit 0
fi
echo $$ > "$d/pid.part"
mv "$d/pid.part" "$d/pid"
printf '%s\n' "$@" > "$d/args.part"
mv "$d/args.part" "$d/args"
case "$ZENITY_STAND_IN" in
  exit) exit 0 ;;
  stall) exec sleep 600 ;;
  cancel) read -r line; kill -STOP $PPID; exit 1 ;;  # frozen until the test has seen the window end
esac
cat > "$d/input.part"
mv "$d/input.part" "$d/input"
"""


def crlf(*lines):
    return "".join(line + "\r\n" for line in lines).encode()


def run(args, cwd, stdout_tty=True, stderr_tty=True, env=None, stdin=subprocess.DEVNULL, prefix=()):
    """Runs the program (after |prefix|, a command that starts it) with
    standard output and standard error each on one pseudo-terminal or a
    pipe; returns (status, terminal bytes, stdout pipe bytes, stderr pipe
    bytes)."""
    master, slave = os.openpty()
    proc = subprocess.Popen(
        list(prefix) + [BINARY] + args, cwd=cwd, stdin=stdin,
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
        usage = "使い方: tabelko [オプション] [--] ファイル...".encode()
        unknown = "tabelko: 知らないオプションです: '%s'\n詳しくは 'tabelko --help' を実行してください。\n"
        version = ("Tabelko バージョン %s\r\n" % VERSION).encode()
        cases = [
            # args, status, on the terminal (standard output), standard error
            (["--help"], 0, usage, b""),
            (["-h"], 0, usage, b""),
            (["--version"], 0, version, b""),
            (["--verbose"], 2, None, (unknown % "--verbose").encode()),
            (["a.txt", "-x"], 2, None, (unknown % "-x").encode()),
            (["-"], 2, None, (unknown % "-").encode()),  # no standard input
            (["-o"], 2, None, "tabelko: オプション '-o' には値が必要です\n".encode()),
            (["--open"], 2, None, "tabelko: 変換するファイルを指定してください\n".encode()),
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
                    self.assertIn(b"man tabelko", terminal)
                    self.assertIn(b"/share/doc/tabelko/README.md", terminal)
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
        self.assertTrue(terminal.startswith(b"Usage: tabelko [OPTION]... [--] FILE...\r\n"), terminal)
        for line in (b"Exit status:", b"  130  stopped", b'"tabelko: FILE: message"', b"-o, --output-dir DIR",
                     b"--open", b"named after the input file", b"LANGUAGE, LC_ALL, LC_MESSAGES and LANG",
                     b"See man tabelko"):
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


# Blanks separate fields: the first line has three, the next two have five and four.
WIDE = crlf("[HTML]", "[DATA]", "Name,City,Amount", "Taro Yamada,New York,1200", "Hanako,Tokyo,300",
            "Jiro Sato,Osaka,5")


class FieldWarning(Folder):
    """More fields than the block's header line: a warning on a terminal,
    once per block; nothing else changes."""

    WARNING = {
        "C.UTF-8": "tabelko: w.txt:4: 警告: このブロックには、見出し行よりフィールドの多いデータ行が 2 行あります "
                   "(見出し行は 3 個、最初はこの行)。空白もフィールドを区切るため、空白を含む値は二重引用符 (\"...\") "
                   "で囲んでください\n",
        "en_US.UTF-8": "tabelko: w.txt:4: warning: this block has 2 data line(s) with more fields than its header "
                       "line (3), this one first; blanks separate fields too: put a value that holds a blank in "
                       "double quotes (\"...\")\n",
    }

    def page(self):
        with open(os.path.join(self.dir, "w.HTM"), "rb") as f:
            return f.read()

    def test_once_per_block_on_a_terminal(self):
        # The second block's lines all have two fields: no warning for it.
        self.write("w.txt", WIDE + crlf("[DATA]", "a,b", "c,d"))
        for locale, warning in self.WARNING.items():
            with self.subTest(locale=locale):
                self.env["LC_ALL"] = locale
                code, terminal, _, err = run(["w.txt"], self.dir, stderr_tty=False, env=self.env)
                self.assertEqual(code, 0)
                self.assertEqual(err.decode(), warning)
                self.assertEqual(len(terminal.splitlines()), 1, terminal)  # the page written

    def test_no_dialog_and_the_same_outputs_without_a_terminal(self):
        self.stand_in_zenity()
        self.write("w.txt", WIDE)
        code, _, _, _ = run(["w.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        on_terminal = self.page()
        self.assertEqual(self.run_without_terminal(["w.txt"]), (0, b""))
        self.assertEqual(self.dialogs(), [])
        self.assertEqual(self.page(), on_terminal)
        self.assertIn(b"<TD>Taro</TD><TD>Yamada</TD><TD>New</TD><TD>York</TD>", on_terminal)


# Notes each file it is asked to open, one a line.
OPENER = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n"


class OpensOnlyWhenAsked(Folder):
    """A terminal run lists what it wrote and opens nothing unless --open;
    a run without a terminal opens the outputs, as DATA_SHOW says."""

    def setUp(self):
        super().setUp()
        self.stand_in_zenity()
        with open(os.path.join(self.bin, "xdg-open"), "w") as f:
            f.write(OPENER)

    def opened(self, count):
        """The names of the files opened, once there are |count| of them."""
        path = os.path.join(self.bin, "opened")
        deadline = time.monotonic() + TIMEOUT
        while True:
            lines = open(path).read().splitlines() if os.path.exists(path) else []
            if len(lines) >= count:
                return sorted(os.path.basename(line) for line in lines)
            self.assertLess(time.monotonic(), deadline, lines)
            time.sleep(0.05)

    def test_a_terminal_opens_nothing_unless_asked(self):
        self.write("a.txt", WhatWasWritten.ALL)
        code, terminal, _, _ = run(["a.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(len(terminal.splitlines()), 3, terminal)
        self.write("b.txt", WhatWasWritten.ALL)
        code, terminal, _, _ = run(["--open", "b.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(len(terminal.splitlines()), 3, terminal)
        # a.txt's run, over before b.txt's began, opened nothing.
        self.assertEqual(self.opened(3), ["b.HTM", "b.docx", "b.xlsx"])

    def test_without_a_terminal_it_opens_them(self):
        self.write("c.txt", WhatWasWritten.ALL)
        self.assertEqual(self.run_without_terminal(["c.txt"]), (0, b""))
        self.assertEqual(self.opened(3), ["c.HTM", "c.docx", "c.xlsx"])


class SeveralFiles(Folder):
    def test_each_file_is_a_run_of_its_own(self):
        self.write("a.txt", WhatWasWritten.ALL)
        self.write("b.txt", crlf("[HTML]", "[DATA]", "x"))
        os.mkdir(os.path.join(self.dir, "folder"))
        code, terminal, _, err = run(["a.txt", "nothing.txt", "b.txt", "folder", "a.txt"], self.dir,
                                     stderr_tty=False, env=self.env)
        self.assertEqual(code, 1)
        self.assertEqual(err.decode(), "tabelko: nothing.txt: 指定したファイルが存在しません\n"
                                       "tabelko: folder: ファイルではなくフォルダーです\n")
        # Each run its own list; the same file twice is two runs, each under its lock.
        self.assertEqual(terminal.decode().splitlines(), [
            "ページを書き出しました: a.HTM", "ブックを保存しました: a.xlsx", "文書を保存しました: a.docx",
            "ページを書き出しました: b.HTM",
            "ページを書き出しました: a.HTM", "ブックを保存しました: a (2).xlsx", "文書を保存しました: a (2).docx",
        ])

    def test_a_failed_run_leaves_the_next_to_go_on(self):
        self.write("long.txt", LONG_CELL)
        self.write("b.txt", crlf("[HTML]", "[DATA]", "x"))
        code, terminal, _, err = run(["long.txt", "b.txt"], self.dir, stderr_tty=False, env=self.env)
        self.assertEqual(code, 1)
        self.assertEqual(terminal.decode().splitlines(),
                         ["途中までのブックを保存しました: long.xlsx", "ページを書き出しました: b.HTM"])


class OutputFolder(Folder):
    def test_the_outputs_go_into_the_folder(self):
        self.write("s.txt", WhatWasWritten.ALL)
        os.mkdir(os.path.join(self.dir, "out"))
        code, terminal, _, _ = run(["-o", "out", "s.txt"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(terminal.decode().splitlines(), [
            "ページを書き出しました: out/s.HTM", "ブックを保存しました: out/s.xlsx", "文書を保存しました: out/s.docx"])
        # Never over a workbook or a document: the same rules as beside the input.
        code, terminal, _, _ = run(["s.txt", "--output-dir=out"], self.dir, env=self.env)
        self.assertEqual(code, 0)
        self.assertEqual(terminal.decode().splitlines(), [
            "ページを書き出しました: out/s.HTM", "ブックを保存しました: out/s (2).xlsx",
            "文書を保存しました: out/s (2).docx"])
        self.assertEqual(sorted(os.listdir(self.dir)), ["out", "s.txt"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "out"))),
                         ["s (2).docx", "s (2).xlsx", "s.HTM", "s.docx", "s.xlsx"])

    def test_a_folder_missing_or_not_writable_is_a_usage_error(self):
        self.write("s.txt", WhatWasWritten.ALL)
        os.mkdir(os.path.join(self.dir, "shut"), 0o555)
        os.chmod(self.dir, 0o755)
        # Root writes anywhere: the program runs as nobody to meet a folder it cannot write.
        nobody = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups") if os.geteuid() == 0 else ()
        cases = [
            (["-o", "nowhere", "s.txt"], (), "tabelko: nowhere: フォルダーが見つかりません\n"),
            (["--output-dir", "s.txt", "s.txt"], (), "tabelko: s.txt: フォルダーが見つかりません\n"),
            # Told before anything is read: not the missing input's message.
            (["-o", "nowhere", "nothing.txt"], (), "tabelko: nowhere: フォルダーが見つかりません\n"),
            (["-o", "shut", "s.txt"], nobody, "tabelko: shut: 書き込めないフォルダーです\n"),
        ]
        for args, prefix, message in cases:
            with self.subTest(args=args):
                code, terminal, _, err = run(args, self.dir, stderr_tty=False, env=self.env, prefix=prefix)
                self.assertEqual((code, terminal, err.decode()), (2, b"", message))
        self.assertEqual(sorted(os.listdir(self.dir)), ["s.txt", "shut"])
        self.assertEqual(os.listdir(os.path.join(self.dir, "shut")), [])


class LanguageByName(Folder):
    """LANGUAGE, LC_ALL, LC_MESSAGES and LANG by name, in gettext's order,
    whether or not the locale was generated (fr_FR and en_GB are not here)."""

    def test_each_variable_in_its_order(self):
        japanese = "tabelko: nothing.txt: 指定したファイルが存在しません\n"
        english = "tabelko: nothing.txt: the specified file does not exist\n"
        cases = [
            ({"LANG": "en_GB.UTF-8"}, english),
            ({"LANG": "fr_FR.UTF-8"}, english),  # no French catalog
            ({"LANGUAGE": "en"}, english),
            ({"LC_ALL": "C", "LANGUAGE": "en"}, english),
            ({"LC_MESSAGES": "en_GB.UTF-8", "LANG": "ja_JP.UTF-8"}, english),
            ({"LC_ALL": "ja_JP.UTF-8", "LANG": "en_US.UTF-8"}, japanese),
            ({"LC_ALL": "C", "LANG": "en_US.UTF-8"}, japanese),
            ({"LANG": "POSIX"}, japanese),
            ({"LANGUAGE": "", "LANG": ""}, japanese),
            ({}, japanese),
        ]
        for variables, expected in cases:
            with self.subTest(variables=variables):
                env = dict(self.env)
                for name in ("LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"):
                    env.pop(name, None)
                env.update(variables)
                code, _, _, err = run(["nothing.txt"], self.dir, stderr_tty=False, env=env)
                self.assertEqual(code, 1)
                self.assertEqual(err.decode("utf-8", "replace"), expected)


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
            (["good.txt", "good.txt"], 0),  # several files: the worst of their runs
            (["good.txt", "nothing.txt", "good.txt"], 1),
            (["good.txt", "long.txt"], 1),
            (["--verbose"], 2),
            (["good.txt", "-x"], 2),
            (["-o", "nowhere", "good.txt"], 2),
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
        "folder": "tabelko: folder: ファイルではなくフォルダーです",
        "unknown": "tabelko: 知らないオプションです: '-x'\n詳しくは 'tabelko --help' を実行してください。",
    }
    ENGLISH = {
        "nothing": "tabelko: nothing.txt: the specified file does not exist",
        "page": "tabelko: page.HTM: not written: the page would replace the input file itself",
        "long": "tabelko: long.txt:4: the cell's value is too long (40000 characters; at most 32767)\n"
                "tabelko: long.xlsx: the run stopped on an error, so the workbook is incomplete",
        "folder": "tabelko: folder: is a folder, not a file",
        "unknown": "tabelko: unrecognized option '-x'\nTry 'tabelko --help' for more information.",
    }

    def test_in_each_locale(self):
        self.write("page.HTM", crlf("[HTML]", "[DATA]", "a"))
        self.write("long.txt", LONG_CELL)
        os.mkdir(os.path.join(self.dir, "folder"))
        args = {"nothing": ["nothing.txt"], "page": ["page.HTM"], "long": ["long.txt"], "folder": ["folder"],
                "unknown": ["-x"]}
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

    def test_a_display_that_cannot_be_reached_stops_nothing_and_loses_no_message(self):
        """cron with DISPLAY=:0, a stale session: zenity ends with 1, as for
        Cancel, without ever opening its window."""
        long_input(self.input)
        self.env["ZENITY_STAND_IN"] = "unreachable"
        code, out = self.run_without_terminal([self.input])
        self.assertEqual(code, 0, out)
        self.assertTrue(self.wait_for("tried").startswith("--progress\n"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.txt", "big.xlsx", "bin"])
        self.write("long.txt", LONG_CELL)
        for args, status, lines in (
                (["nothing.txt"], 1, [NO_SUCH_FILE.decode()]),
                (["long.txt"], 1, ["tabelko: long.txt:4: セルの値が長すぎます (40000 文字; 32767 文字まで)\n",
                                   "tabelko: long.xlsx: エラーで中断したため、ブックは途中までです\n"])):
            with self.subTest(args=args):
                code, out = self.run_without_terminal(args)
                self.assertEqual(code, status, out)
                for line in lines:
                    self.assertIn(line.encode(), out)

    def test_one_window_for_the_selection_saying_which_file(self):
        second = os.path.join(self.dir, "big2.txt")
        long_input(self.input)
        long_input(second)
        self.env["ZENITY_STAND_IN"] = "record"
        self.assertEqual(self.run_without_terminal([self.input, second])[0], 0)
        args = self.wait_for("args").splitlines()
        self.assertTrue(re.fullmatch(r"--text=\(1/2\) 変換中 big\.txt \d+%", args[3]), args)
        lines = self.wait_for("input").splitlines()
        self.assertIn("#(1/2) 保存中 big.xlsx", lines)
        self.assertTrue([line for line in lines if line.startswith("#(2/2) 変換中 big2.txt ")], lines)
        self.assertIn("#(2/2) 保存中 big2.xlsx", lines)
        self.assertEqual([line for line in lines if line == "100"], ["100"])
        self.assertEqual(lines[-1], "100")
        self.assertTrue(os.path.exists(os.path.join(self.dir, "big2.xlsx")))

    def test_cancel_stops_the_run(self):
        status, out = self.cancel([self.input])
        self.assertEqual(status, 130, out)
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.txt", "bin"])  # nothing published, nothing hidden
        self.wait_for("dialogs.done")  # shown without waiting for it
        self.assertEqual(self.dialogs(), [[
            "--info", "--no-markup", "--title=tabelko",
            "--text=big.txt: 変換を中止しました (作りかけのブックや文書は保存していません)"]])

    def test_cancel_stops_the_rest_of_the_selection(self):
        second = os.path.join(self.dir, "big2.txt")
        long_input(second)
        status, out = self.cancel([self.input, second])
        self.assertEqual(status, 130, out)
        self.assertEqual(sorted(os.listdir(self.dir)), ["big.txt", "big2.txt", "bin"])

    def cancel(self, args):
        """The stand-in freezes the program, then ends as Cancel does; the
        program goes on only once the window's end is there to be seen.
        The status and what the program wrote."""
        long_input(self.input)
        self.env["ZENITY_STAND_IN"] = "cancel"
        with tempfile.TemporaryFile() as log:
            program = subprocess.Popen([BINARY] + args, cwd=self.dir, stdin=subprocess.DEVNULL,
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
            return status, log.read()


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
