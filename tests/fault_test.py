"""Runs the real program under the faults a desktop meets: a temporary or
output folder that fills, a read-only input folder, a page path that is a link
or a pipe, an input line that never ends or holds millions of fields under a
memory limit, and signals at several moments.
Every case checks the exit status, the message, that whatever was published
opens in openpyxl or python-docx, and that no hidden file stays behind.

Usage: fault_test.py [--sanitized] path/to/tabelko.  Cases that mount small
file systems run as root in a private mount namespace (unshare -m) and are
skipped, with the reason printed, for anyone else.  A --sanitized program
cannot run under ulimit -v (AddressSanitizer reserves vast address space and
aborts when memory runs out), so its endless line runs without a limit and
the out-of-memory and long-line cases are skipped.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BIN = None  # set from the command line
SANITIZED = "--sanitized" in sys.argv

CANNOT_SAVE = "を保存できません"
LINK_REFUSED = "シンボリック リンクのため書き込みません"
NOT_REGULAR = "通常のファイルではないため書き込みません"
LINE_TOO_LONG = "長すぎる行があります"
OUT_OF_MEMORY = "EOutOfMemory"
SAVED_ELSEWHERE = "は入力ファイルのフォルダーに保存できないため、次の場所に保存しました: "
TOO_MANY_COLUMNS = "63 列までです"

# Runs that must end soon; a run that blocks is killed and fails its case.
TIMEOUT = 120


def can_mount():
    if os.geteuid() != 0:
        return False, "needs root for unshare -m and tmpfs mounts"
    if shutil.which("unshare") is None:
        return False, "unshare is not installed"
    probe = subprocess.run(["unshare", "-m", "true"], capture_output=True)
    if probe.returncode != 0:
        return False, "unshare -m refused: " + probe.stderr.decode(errors="replace").strip()
    return True, ""


MOUNT_OK, MOUNT_WHY = can_mount()


def write_input(path, section, rows, fields=4):
    with open(path, "w", newline="") as f:
        f.write("[%s]\r\n[DATA]\r\n" % section)
        for i in range(rows):
            f.write(",".join(["%d" % i, "name%d" % i, "%d.5" % (i * 3), "text"][:fields]) + "\r\n")


def hidden_entries(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


def open_published(testcase, folder):
    """Opens every workbook and document in |folder| as their readers do."""
    import docx
    import openpyxl

    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        try:
            if name.endswith(".xlsx"):
                openpyxl.load_workbook(path, read_only=True).close()
            elif name.endswith(".docx"):
                docx.Document(path)
        except Exception as error:  # any failure to read is the fault
            testcase.fail("%s does not open: %r" % (name, error))


class FaultCase(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tabelko-fault-")
        self.folder = os.path.join(self.work, "in")
        self.tmp = os.path.join(self.work, "tmp")
        self.home = os.path.join(self.work, "home")
        for d in (self.folder, self.tmp, self.home):
            os.mkdir(d)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "LC_ALL": "C.UTF-8",
            "TMPDIR": self.tmp,
        }

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_program(self, argv, script=None, private_mounts=True):
        """Runs the program, inside |script| (a shell command that runs "$@")
        when given, in a mount namespace of its own when |private_mounts|.
        Returns (status, standard error, standard output)."""
        command = [BIN] + argv
        if script is not None:
            command = ["sh", "-c", script, "sh"] + command
            if private_mounts:
                command = ["unshare", "-m", "--propagation", "private"] + command
        done = subprocess.run(command, env=self.env, capture_output=True, timeout=TIMEOUT)
        return done.returncode, done.stderr.decode("utf-8", errors="replace"), done.stdout.decode()

    def assert_clean(self, *folders):
        for folder in folders:
            self.assertEqual(hidden_entries(folder), [], folder)
            open_published(self, folder)


class PageTarget(FaultCase):
    def test_a_link_is_refused_and_nothing_is_written_anywhere(self):
        target = os.path.join(self.work, "precious.txt")
        with open(target, "w") as f:
            f.write("keep me")
        cases = [("link", target), ("dangling", os.path.join(self.work, "nowhere.txt"))]
        for name, to in cases:
            with self.subTest(name):
                page = os.path.join(self.folder, name + ".HTM")
                os.symlink(to, page)
                write_input(os.path.join(self.folder, name + ".txt"), "HTML", 3)
                status, err, _ = self.run_program([os.path.join(self.folder, name + ".txt")])
                self.assertEqual(status, 1, err)
                self.assertIn(LINK_REFUSED, err)
                self.assertTrue(os.path.islink(page))
        with open(target) as f:
            self.assertEqual(f.read(), "keep me")
        self.assertFalse(os.path.exists(os.path.join(self.work, "nowhere.txt")))
        self.assert_clean(self.folder)

    def test_a_pipe_is_refused_without_waiting_for_a_reader(self):
        for name, reader in (("unread", False), ("read", True)):
            with self.subTest(name):
                page = os.path.join(self.folder, name + ".HTM")
                os.mkfifo(page)
                fd = os.open(page, os.O_RDONLY | os.O_NONBLOCK) if reader else None
                write_input(os.path.join(self.folder, name + ".txt"), "HTML", 3)
                try:
                    status, err, _ = self.run_program([os.path.join(self.folder, name + ".txt")])
                finally:
                    if fd is not None:
                        os.close(fd)
                self.assertEqual(status, 1, err)
                self.assertIn(NOT_REGULAR, err)
        self.assert_clean(self.folder)


class LongLines(FaultCase):
    """A line holds at most 256 MiB, and the reader holds it once, with at
    most a quarter more room: the longest line converts under a limit of
    little more than itself, and memory that runs out first is a message."""

    def run_limited(self, argv, kib):
        if SANITIZED:
            return self.run_program(argv)
        return self.run_program(argv, script='ulimit -v %d && exec "$@"' % kib, private_mounts=False)

    def test_a_line_past_the_limit_ends_the_run_with_a_message(self):
        status, err, _ = self.run_limited(["/dev/zero"], 320 * 1024)
        self.assertEqual(status, 1, err)
        self.assertIn(LINE_TOO_LONG, err)

    @unittest.skipIf(SANITIZED, "the sanitizer aborts when memory runs out, by design")
    def test_memory_that_runs_out_first_ends_the_run_with_a_message(self):
        status, err, _ = self.run_limited(["/dev/zero"], 160 * 1024)
        self.assertEqual(status, 1, err)
        self.assertIn(OUT_OF_MEMORY, err)
        self.assertNotIn("terminate called", err)

    @unittest.skipIf(SANITIZED, "the sanitizer cannot run under a memory limit")
    def test_a_long_line_of_tiny_fields_converts_into_the_page(self):
        fields = 125000000  # "a," each: a 250 MB line, and a 1.25 GB page
        free = shutil.disk_usage(self.folder).free
        if free < 2 * 1024 ** 3:
            self.skipTest("needs 2 GB of free disk for the input and its page, has %d MB" % (free >> 20))
        path = os.path.join(self.folder, "long.txt")
        with open(path, "wb") as f:
            f.write(b"[HTML]\r\n[DATA]\r\n")
            piece = b"a," * (1 << 20)
            for _ in range(fields >> 20):
                f.write(piece)
            f.write(b"a," * (fields & ((1 << 20) - 1)) + b"\r\n")
        status, err, _ = self.run_limited([path], 1024 * 1024)
        self.assertEqual(status, 0, err)
        head = b'<TITLE>long</TITLE>\r\n<BODY><CENTER>\r\nlong\r\n<TABLE BORDER="1">\r\n  <TR BGCOLOR=#F0A050>'
        tail = b"<TD>a</TD></TR>\r\n</TABLE>\r\n</CENTER></BODY>\r\n"
        page = os.path.join(self.folder, "long.HTM")
        self.assertEqual(os.path.getsize(page), len(head) + fields * len(b"<TD>a</TD>") + len(tail) - len(b"<TD>a</TD>"))
        with open(page, "rb") as f:
            self.assertEqual(f.read(len(head) + 100), head + b"<TD>a</TD>" * 10)
            f.seek(-len(tail) - 100, os.SEEK_END)
            self.assertEqual(f.read(), b"<TD>a</TD>" * 10 + tail)


class Signals(FaultCase):
    ROWS = 30000

    def start(self, section):
        path = os.path.join(self.folder, "data.txt")
        write_input(path, section, self.ROWS)
        process = subprocess.Popen([BIN, path], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        return process, path

    def reading(self, process, path):
        """True while the program still holds the input open."""
        try:
            fds = os.listdir("/proc/%d/fd" % process.pid)
        except OSError:
            return False
        for fd in fds:
            try:
                if os.readlink("/proc/%d/fd/%s" % (process.pid, fd)) == path:
                    return True
            except OSError:
                pass
        return False

    def interrupt(self, section, signal_number, moment):
        process, path = self.start(section)
        try:
            if moment == "reading":
                time.sleep(0.3)
            else:  # saving: the input is closed before the files are written
                deadline = time.monotonic() + TIMEOUT
                while not self.reading(process, path) and process.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.005)
                while self.reading(process, path) and time.monotonic() < deadline:
                    time.sleep(0.005)
            if process.poll() is not None:
                self.skipTest("the run ended before the signal (%s)" % moment)
            process.send_signal(signal_number)
            process.wait(timeout=TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.stderr.close()
        self.assertEqual(process.returncode, -signal_number)
        self.assert_clean(self.folder, self.tmp)

    def test_each_signal_while_reading(self):
        for section in ("EXCEL", "WORD"):
            for signal_number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGKILL):
                with self.subTest(section=section, signal=signal_number):
                    self.interrupt(section, signal_number, "reading")
                    for name in os.listdir(self.folder):
                        os.remove(os.path.join(self.folder, name))

    def test_signals_while_saving(self):
        for section in ("EXCEL", "WORD"):
            for signal_number in (signal.SIGTERM, signal.SIGKILL):
                with self.subTest(section=section, signal=signal_number):
                    self.interrupt(section, signal_number, "saving")
                    for name in os.listdir(self.folder):
                        os.remove(os.path.join(self.folder, name))


@unittest.skipUnless(MOUNT_OK, MOUNT_WHY)
class FullFolders(FaultCase):
    def test_a_full_temporary_folder_fails_the_save_and_publishes_nothing(self):
        for section, what in (("EXCEL", "ブック"), ("WORD", "文書")):
            with self.subTest(section):
                path = os.path.join(self.folder, section + ".txt")
                write_input(path, section, 100000)
                status, err, _ = self.run_program(
                    [path], script='mount -t tmpfs -o size=8m tmpfs "$TMPDIR" && exec "$@"')
                self.assertEqual(status, 1, err)
                self.assertIn(what + CANNOT_SAVE, err)
                self.assertNotIn("[ERROR]", err)
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 sorted(n for n in os.listdir(self.folder) if n.endswith(".txt")))
        self.assert_clean(self.folder, self.tmp)

    def test_a_full_output_folder_fails_the_save_and_publishes_nothing(self):
        source = os.path.join(self.work, "data.txt")
        write_input(source, "EXCEL", 60000)
        size_kib = os.path.getsize(source) // 1024 + 512
        # The listing after the run shows what the folder kept.
        script = ('mount -t tmpfs -o size=%dk tmpfs "%s" && cp "%s" "%s" && "$@"; status=$?; '
                  'ls -A "%s"; exit $status' % (size_kib, self.folder, source, self.folder, self.folder))
        status, err, listing = self.run_program([os.path.join(self.folder, "data.txt")], script=script)
        self.assertEqual(status, 1, err)
        self.assertIn("ブック" + CANNOT_SAVE, err)
        self.assertNotIn("[ERROR]", err)
        self.assertEqual(listing.split(), ["data.txt"])
        self.assert_clean(self.tmp)

    def test_a_read_only_folder_sends_the_files_to_the_documents_folder(self):
        documents = os.path.join(self.home, "書類")
        os.makedirs(os.path.join(self.home, ".config"))
        os.mkdir(documents)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/書類"\n')
        source = os.path.join(self.work, "data.txt")
        with open(source, "w", newline="") as f:
            f.write("[EXCEL]\r\n[DATA]\r\na,1\r\n[WORD]\r\n[DATA]\r\nb,2\r\n")
        script = ('mount -t tmpfs tmpfs "%s" && cp "%s" "%s" && mount -o remount,ro "%s" && exec "$@"'
                  % (self.folder, source, self.folder, self.folder))
        status, err, _ = self.run_program([os.path.join(self.folder, "data.txt")], script=script)
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(documents)), ["data.docx", "data.xlsx"])
        self.assertIn("ブック" + SAVED_ELSEWHERE + os.path.join(documents, "data.xlsx"), err)
        self.assertIn("文書" + SAVED_ELSEWHERE + os.path.join(documents, "data.docx"), err)
        self.assert_clean(documents, self.tmp)


class Refusals(FaultCase):
    def test_a_row_wider_than_a_word_table_is_refused(self):
        path = os.path.join(self.folder, "wide.txt")
        with open(path, "w", newline="") as f:
            f.write("[WORD]\r\n[DATA]\r\n" + ",".join(str(i) for i in range(100)) + "\r\n")
        status, err, _ = self.run_program([path])
        self.assertEqual(status, 1, err)
        self.assertIn("EOleException", err)
        self.assertIn(TOO_MANY_COLUMNS, err)
        self.assert_clean(self.folder, self.tmp)


if __name__ == "__main__":
    if SANITIZED:
        sys.argv.remove("--sanitized")
    BIN = os.path.realpath(sys.argv.pop(1))
    if not MOUNT_OK:
        print("skipping the cases that mount file systems: " + MOUNT_WHY)
    unittest.main(verbosity=2)
