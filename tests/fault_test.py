"""Runs the real program under the faults a desktop meets: a temporary or
output folder that fills (for good or for a moment), a read-only input
folder, a page path that is a link, a hard link or a pipe, an input that is
no regular file or whose line never ends or holds millions of fields under
a memory limit, two runs of one input at once,
names past the file system's limit, file systems without unnamed files or
hard links, names that read as options or hold control characters, and
signals at several moments.  Every case checks the exit status, the
message, what every published file holds (read back with openpyxl or
python-docx), that an older page keeps its bytes where it must, and that no
hidden file stays behind.

Usage: fault_test.py [--sanitized] [--shim path/to/fault_shim.so] path/to/tabelko.
Cases that mount small file systems run as root in a private mount namespace
(unshare -m) and are skipped, with the reason printed, for anyone else.
Cases that need a file system without unnamed files or hard links load the
shim (tests/fault_shim.cpp) into the program and are skipped without it.  A
--sanitized program cannot run under ulimit -v (AddressSanitizer reserves
vast address space and aborts when memory runs out), so its endless line
runs without a limit and the out-of-memory and long-line cases are
skipped.
"""
import contextlib
import fcntl
import os
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

BIN = None  # set from the command line
SHIM = None  # set from the command line: the shared library of tests/fault_shim.cpp
SANITIZED = "--sanitized" in sys.argv

CANNOT_SAVE = "を保存できません"
LINK_REFUSED = "シンボリック リンクのため書き込みません"
NOT_REGULAR = "通常のファイルではないため書き込みません"
LINE_TOO_LONG = "長すぎる行があります"
OUT_OF_MEMORY = "メモリが足りません"
SAVED_ELSEWHERE = "は入力ファイルのフォルダーに保存できないため、次の場所に保存しました: "
TOO_MANY_COLUMNS = "63 列までです"
INPUT_BUSY = "この入力ファイルは、ほかで実行中の Tabelko か、ほかのプログラムが使用中です"
IN_USE_BY = "ほかのプログラム (%s、プロセス ID %d) がこのファイルを使用中です"
INPUT_NOT_REGULAR = "入力ファイルが通常のファイルではないため読みません"
NO_PAGE = "ページは書き出していません (前からあるページはそのままです): "
NAME_SHORTENED = "の名前が長すぎるため、短くした名前で保存しました: "
INCOMPLETE = ": エラーで中断したため、%sは途中までです"
SCRATCH_LOST = "の作業ファイルに書き込めません"
DISK_FULL = "ディスクがいっぱいです"
INPUT_CHANGED = "入力ファイルが読み込みの途中で変更されました"
ACCESS_DENIED = "アクセスが拒否されました"
SAVED_INCOMPLETE = "途中まで"

# The user a case runs the program as where root's rights would hide the
# fault, and a colleague and a project group it is not part of.
NOBODY = 65534
COLLEAGUE = 1000
PROJECT = 1234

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


def write_lines(path, *lines):
    with open(path, "w", newline="") as f:
        f.write("".join(line + "\r\n" for line in lines))


# An HTML block, then a Word row wider than any table: a run that fails after
# its page was written in full.
FAILING_AFTER_THE_PAGE = ("[HTML]", "[DATA]", "a,b", "[WORD]", "[DATA]", ",".join(str(i) for i in range(100)))


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def sheet_cells(path):
    """The cells of an .xlsx's first sheet that hold a value, as openpyxl reads them."""
    import openpyxl
    sheet = openpyxl.load_workbook(path).worksheets[0]
    return {cell.coordinate: cell.value for row in sheet.iter_rows() for cell in row if cell.value is not None}


def document_tables(path):
    """Rows and columns of each table of a .docx as python-docx reads it."""
    import docx
    return [(len(t.rows), len(t.columns)) for t in docx.Document(path).tables]


def open_files(pid):
    """(what it names, its /proc entry) for every file that process |pid| holds
    open; removed and unnamed files are named by their folder too."""
    try:
        fds = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return
    for fd in fds:
        entry = "/proc/%d/fd/%s" % (pid, fd)
        try:
            yield os.readlink(entry), entry
        except OSError:
            continue


def input_position(pid, path):
    """How far process |pid| has read the file |path|; None once it is closed."""
    for name, entry in open_files(pid):
        if name != path:
            continue
        try:
            with open(entry.replace("/fd/", "/fdinfo/")) as info:
                return int(info.readline().split()[1])
        except OSError:
            continue
    return None


def sizes_of_open_files_in(pid, folder, but=None):
    """The sizes of the files that process |pid| holds open in |folder|
    (unnamed or removed ones too), leaving out |but|."""
    sizes = []
    for name, entry in open_files(pid):
        if name.startswith(folder + os.sep) and name != but:
            try:
                sizes.append(os.stat(entry).st_size)
            except OSError:
                continue
    return sizes


def stopped(process):
    """True once |process| is held still (by the shim's SIGSTOP); False once it has ended."""
    if process.poll() is not None:
        raise AssertionError("the run ended with %d before it stopped" % process.returncode)
    with open("/proc/%d/stat" % process.pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


@contextlib.contextmanager
def running(command, **popen_arguments):
    """A process started for the block and killed if it still runs at its end."""
    process = subprocess.Popen(command, **popen_arguments)
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
        process.wait()


def wait_until(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting until " + what)
        time.sleep(0.002)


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

    def run_program(self, argv, script=None, private_mounts=True, env=None, cwd=None, preexec_fn=None):
        """Runs the program, inside |script| (a shell command that runs "$@")
        when given, in a mount namespace of its own when |private_mounts|,
        with |env| added to the environment, after |preexec_fn| in the child.
        Returns (status, standard error, standard output)."""
        command = [BIN] + argv
        if script is not None:
            command = ["sh", "-c", script, "sh"] + command
            if private_mounts:
                command = ["unshare", "-m", "--propagation", "private"] + command
        done = subprocess.run(command, env=dict(self.env, **(env or {})), capture_output=True, timeout=TIMEOUT,
                              cwd=cwd, preexec_fn=preexec_fn)
        return done.returncode, done.stderr.decode("utf-8", errors="replace"), done.stdout.decode()

    def shim_env(self, *words):
        """The environment that loads the shim with |words| into the program."""
        if SHIM is None:
            self.skipTest("the fault shim was not given (--shim)")
        env = {"LD_PRELOAD": SHIM, "TABELKO_SHIM": " ".join(words)}
        if SANITIZED:
            env["ASAN_OPTIONS"] = "verify_asan_link_order=0"
        return env

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give files to other users and to run as another")
        # Another user must reach the case's folders.
        os.chmod(self.work, 0o755)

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

    def zeros(self):
        # Zeros without a line end, longer than a line may be: a sparse file,
        # since a device is no input.
        zeros = os.path.join(self.work, "zeros.txt")
        with open(zeros, "wb") as f:
            f.truncate(300 << 20)
        return zeros

    def run_limited(self, argv, kib):
        if SANITIZED:
            return self.run_program(argv)
        return self.run_program(argv, script='ulimit -v %d && exec "$@"' % kib, private_mounts=False)

    def test_a_line_past_the_limit_ends_the_run_with_a_message(self):
        zeros = self.zeros()
        status, err, _ = self.run_limited([zeros], 320 * 1024)
        self.assertEqual(status, 1, err)
        self.assertTrue(err.startswith("tabelko: %s:1: " % zeros), err)  # the file and its line
        self.assertIn(LINE_TOO_LONG, err)

    @unittest.skipIf(SANITIZED, "the sanitizer aborts when memory runs out, by design")
    def test_memory_that_runs_out_first_ends_the_run_with_a_message(self):
        status, err, _ = self.run_limited([self.zeros()], 160 * 1024)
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

    def interrupt(self, section, signal_number, moment):
        process, path = self.start(section)
        size = os.path.getsize(path)
        try:
            if moment == "reading":
                wait_until(lambda: (input_position(process.pid, path) or 0) > 0 or process.poll() is not None,
                           "the input is being read")
            else:
                # Saving: the rows are being made (the input's first read, for
                # its encoding, opens nothing else) and the input is read to
                # its end.
                def saving():
                    made = sizes_of_open_files_in(process.pid, self.folder, but=path) or \
                        sizes_of_open_files_in(process.pid, self.env["TMPDIR"])
                    return made and (input_position(process.pid, path) or 0) >= size
                wait_until(lambda: saving() or process.poll() is not None, "the files are being saved")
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
    def run_with_a_full_temporary_folder(self, section):
        path = os.path.join(self.folder, section + ".txt")
        write_input(path, section, 100000)
        return self.run_program([path], script='mount -t tmpfs -o size=8m tmpfs "$TMPDIR" && exec "$@"')

    def test_a_full_temporary_folder_fails_the_save_and_publishes_nothing(self):
        status, err, _ = self.run_with_a_full_temporary_folder("EXCEL")
        self.assertEqual(status, 1, err)
        self.assertIn("ブック" + CANNOT_SAVE, err)
        self.assertNotIn("[ERROR]", err)
        self.assertEqual(os.listdir(self.folder), ["EXCEL.txt"])
        self.assert_clean(self.folder, self.tmp)

    def test_a_full_temporary_folder_leaves_the_document_alone(self):
        # Its text waits, and its part is made, beside the file it goes into.
        status, err, _ = self.run_with_a_full_temporary_folder("WORD")
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(self.folder)), ["WORD.docx", "WORD.txt"])
        self.assert_clean(self.folder, self.tmp)

    def test_a_temporary_folder_full_for_a_moment_fails_the_save(self):
        # Another program's big file fills the temporary folder while the rows
        # go in, and is gone again before the workbook is saved.
        path = os.path.join(self.folder, "x.txt")
        write_input(path, "EXCEL", 100000)
        size = os.path.getsize(path)
        command = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                   'mount -t tmpfs -o size=64m tmpfs "$TMPDIR" && exec "$@"', "sh", BIN, path]
        with running(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
            def in_its_namespace(command):
                subprocess.run(["nsenter", "-t", str(process.pid), "-m", "sh", "-c", command], env=self.env,
                               capture_output=True, timeout=TIMEOUT)

            def read_so_far():
                return input_position(process.pid, path) or 0

            # The moments are measured in the work done, not in seconds.  The
            # input is read once to the end for its encoding before any row is
            # made, so the rows' own scratch file tells when they go in.
            wait_until(lambda: max(sizes_of_open_files_in(process.pid, self.tmp), default=0) >= 256 * 1024
                       or process.poll() is not None, "rows reach the scratch file")
            self.assertIsNone(process.poll(), "the run ended before the folder filled")
            filled_at = read_so_far()
            process.send_signal(signal.SIGSTOP)
            in_its_namespace('cat /dev/zero > "$TMPDIR/other-program" 2>/dev/null')
            process.send_signal(signal.SIGCONT)
            wait_until(lambda: read_so_far() >= filled_at + size // 5 or process.poll() is not None,
                       "a fifth more is read")
            process.send_signal(signal.SIGSTOP)
            in_its_namespace('rm -f "$TMPDIR/other-program"')
            process.send_signal(signal.SIGCONT)
            err = process.communicate(timeout=TIMEOUT)[1].decode()
        self.assertEqual(process.returncode, 1, err)
        self.assertIn("ブック" + CANNOT_SAVE, err)
        self.assertIn(SCRATCH_LOST, err)
        self.assertNotIn("[ERROR]", err)
        self.assertEqual(os.listdir(self.folder), ["x.txt"])
        self.assert_clean(self.folder, self.tmp)

    def test_a_sheet_altered_before_it_is_deflated_fails_the_save_and_publishes_nothing(self):
        # The archive's CRC is taken of the altered bytes: only the reading
        # of the sheet itself can tell.
        path = os.path.join(self.folder, "x.txt")
        write_input(path, "EXCEL", 1000)
        status, err, _ = self.run_program([path], env=self.shim_env("alter-rows"))
        self.assertEqual(status, 1, err)
        self.assertIn("ブック" + CANNOT_SAVE, err)
        self.assertIn("xl/worksheets/sheet1.xml", err)
        # The message names what the reading found, not a guessed cause.
        self.assertIn("書き込んだとおりではありません", err)
        self.assertNotIn("一時フォルダー", err)
        self.assertEqual(os.listdir(self.folder), ["x.txt"])
        self.assert_clean(self.folder, self.tmp)

    def test_a_full_output_folder_keeps_the_older_page(self):
        source = os.path.join(self.work, "data.txt")
        write_input(source, "HTML", 60000)
        older = os.path.join(self.work, "data.HTM")
        with open(older, "wb") as f:
            f.write(b"older page\r\n")
        size_kib = os.path.getsize(source) // 1024 + 512
        # What the folder kept, after the run: its listing and the page.
        script = ('mount -t tmpfs -o size=%dk tmpfs "%s" && cp "%s" "%s" "%s" && "$@"; status=$?; '
                  'ls -A "%s"; cat "%s/data.HTM"; exit $status'
                  % (size_kib, self.folder, source, older, self.folder, self.folder, self.folder))
        status, err, kept = self.run_program([os.path.join(self.folder, "data.txt")], script=script)
        self.assertEqual(status, 1, err)
        self.assertIn(DISK_FULL, err)
        self.assertIn(NO_PAGE + os.path.join(self.folder, "data.HTM"), err)
        self.assertEqual(kept.split("\n"), ["data.HTM", "data.txt", "older page\r", ""])
        self.assert_clean(self.tmp)

    def test_a_full_output_folder_fails_the_save_and_publishes_nothing(self):
        for section, what, rows in (("EXCEL", "ブック", 60000), ("WORD", "文書", 100000)):
            with self.subTest(section):
                source = os.path.join(self.work, "data.txt")
                write_input(source, section, rows)
                size_kib = os.path.getsize(source) // 1024 + 512
                # The listing after the run shows what the folder kept.
                script = ('mount -t tmpfs -o size=%dk tmpfs "%s" && cp "%s" "%s" && "$@"; status=$?; '
                          'ls -A "%s"; exit $status' % (size_kib, self.folder, source, self.folder, self.folder))
                status, err, listing = self.run_program([os.path.join(self.folder, "data.txt")], script=script)
                self.assertEqual(status, 1, err)
                self.assertIn(what + CANNOT_SAVE, err)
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
        write_lines(source, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2", "[HTML]", "[DATA]", "c,3")
        script = ('mount -t tmpfs tmpfs "%s" && cp "%s" "%s" && mount -o remount,ro "%s" && exec "$@"'
                  % (self.folder, source, self.folder, self.folder))
        status, err, _ = self.run_program([os.path.join(self.folder, "data.txt")], script=script)
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(os.listdir(documents)), ["data.HTM", "data.docx", "data.xlsx"])
        self.assertIn("ブック" + SAVED_ELSEWHERE + os.path.join(documents, "data.xlsx"), err)
        self.assertIn("文書" + SAVED_ELSEWHERE + os.path.join(documents, "data.docx"), err)
        self.assertIn("ページ" + SAVED_ELSEWHERE + os.path.join(documents, "data.HTM"), err)
        self.assertIn(b"<TD>c</TD>", read_bytes(os.path.join(documents, "data.HTM")))
        self.assert_clean(documents, self.tmp)


class PageBuiltAside(FaultCase):
    def test_a_hard_linked_page_is_replaced_and_its_other_names_keep_their_content(self):
        # A backup made with cp -al shares the page's inode with the working folder.
        backup = os.path.join(self.work, "backup.HTM")
        with open(backup, "wb") as f:
            f.write(b"backup of the page\r\n")
        page = os.path.join(self.folder, "data.HTM")
        os.link(backup, page)
        write_lines(os.path.join(self.folder, "data.txt"), "[HTML]", "[DATA]", "a,1")
        status, err, _ = self.run_program([os.path.join(self.folder, "data.txt")])
        self.assertEqual(status, 0, err)
        self.assertEqual(read_bytes(backup), b"backup of the page\r\n")
        self.assertIn(b"<TD>a</TD>", read_bytes(page))
        self.assertEqual(os.stat(page).st_nlink, 1)
        self.assertEqual(os.stat(backup).st_nlink, 1)
        self.assert_clean(self.folder)

    def test_a_run_that_fails_after_its_page_keeps_the_older_page(self):
        page = os.path.join(self.folder, "data.HTM")
        with open(page, "wb") as f:
            f.write(b"older page\r\n")
        write_lines(os.path.join(self.folder, "data.txt"), *FAILING_AFTER_THE_PAGE)
        status, err, _ = self.run_program([os.path.join(self.folder, "data.txt")])
        self.assertEqual(status, 1, err)
        self.assertIn(TOO_MANY_COLUMNS, err)
        self.assertIn(NO_PAGE + page, err)
        self.assertEqual(read_bytes(page), b"older page\r\n")
        self.assert_clean(self.folder, self.tmp)


def run_as(uid, gid, groups=(), umask=0o022):
    """What the child does before the program starts: the umask, and the user
    it runs as (None: the one running the test)."""
    def become():
        os.umask(umask)
        if uid is not None:
            os.setgroups(list(groups))
            os.setgid(gid)
            os.setuid(uid)
    return become


def owned(path, uid, gid, mode):
    os.chown(path, uid, gid)
    os.chmod(path, mode)


class PagePermissions(FaultCase):
    def test_a_replaced_page_keeps_its_permissions_and_its_group(self):
        self.need_root()
        os.chown(self.folder, NOBODY, NOBODY)
        # (case, run as, its groups, the old page's owner and mode or None, the new page's mode and group)
        cases = (
            ("private page", (None, 0), (), (0, PROJECT, 0o600), (0o600, PROJECT)),
            ("project page", (None, 0), (), (0, PROJECT, 0o660), (0o660, PROJECT)),
            ("member of the group", (NOBODY, NOBODY), (PROJECT,), (NOBODY, PROJECT, 0o640), (0o640, PROJECT)),
            # Where the group cannot be kept, its members' rights do not pass to the user's own.
            ("group not the user's", (NOBODY, NOBODY), (), (NOBODY, PROJECT, 0o660), (0o600, NOBODY)),
            ("new page", (NOBODY, NOBODY), (), None, (0o644, NOBODY)),
        )
        for name, (uid, gid), groups, old, (mode, group) in cases:
            with self.subTest(name):
                path = os.path.join(self.folder, "data.txt")
                page = os.path.join(self.folder, "data.HTM")
                write_lines(path, "[HTML]", "[DATA]", "a,1")
                os.chmod(path, 0o644)
                if old is not None:
                    with open(page, "wb") as f:
                        f.write(b"older page\r\n")
                    owned(page, *old)
                status, err, _ = self.run_program([path], preexec_fn=run_as(uid, gid, groups))
                self.assertEqual(status, 0, err)
                self.assertIn(b"<TD>a</TD>", read_bytes(page))
                st = os.stat(page)
                self.assertEqual((oct(st.st_mode & 0o7777), st.st_gid), (oct(mode), group))
                self.assert_clean(self.folder)
                os.remove(page)


class SharedFolders(FaultCase):
    """A folder the user may not make files in, or whose files only their
    owners may replace (the sticky bit), where a colleague's page is."""

    def shared_folder(self, mode):
        folder = os.path.join(self.work, "shared-%o" % mode)
        os.mkdir(folder)
        path = os.path.join(folder, "data.txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2", "[HTML]", "[DATA]", "c,3")
        owned(path, COLLEAGUE, COLLEAGUE, 0o644)
        os.chmod(folder, mode)
        return folder, path

    def colleagues_page(self, folder, mode):
        page = os.path.join(folder, "data.HTM")
        with open(page, "wb") as f:
            f.write(b"the colleague's older page, longer than the new one is going to be\r\n" * 10)
        owned(page, COLLEAGUE, COLLEAGUE, mode)
        return page

    def run_as_nobody(self, path):
        os.chown(self.home, NOBODY, NOBODY)
        os.chown(self.tmp, NOBODY, NOBODY)
        return self.run_program([path], preexec_fn=run_as(NOBODY, NOBODY))

    def test_a_writable_page_is_written_in_place(self):
        self.need_root()
        # The sticky folder takes the workbook and the document; the other one sends them home.
        for mode, outputs in ((0o1777, None), (0o555, self.home)):
            with self.subTest("%o" % mode):
                folder, path = self.shared_folder(mode)
                page = self.colleagues_page(folder, 0o666)
                inode = os.stat(page).st_ino
                status, err, _ = self.run_as_nobody(path)
                self.assertEqual(status, 0, err)
                self.assertNotIn(SAVED_INCOMPLETE, err)
                content = read_bytes(page)
                self.assertIn(b"<TD>c</TD>", content)
                self.assertNotIn(b"colleague", content)
                st = os.stat(page)
                self.assertEqual((st.st_ino, st.st_uid, oct(st.st_mode & 0o7777)), (inode, COLLEAGUE, "0o666"))
                outputs = outputs or folder
                self.assertEqual(sheet_cells(os.path.join(outputs, "data.xlsx")), {"A2": "data", "B3": "a", "C3": 1})
                self.assertEqual(document_tables(os.path.join(outputs, "data.docx")), [(1, 2)])
                self.assert_clean(folder, self.home, self.tmp)
                for name in ("data.xlsx", "data.docx"):
                    os.remove(os.path.join(outputs, name))

    def test_a_hard_linked_page_is_not_written_in_place(self):
        # Its other name, a backup, would change too: the page goes home instead.
        self.need_root()
        folder, path = self.shared_folder(0o555)
        page = self.colleagues_page(folder, 0o666)
        backup = os.path.join(self.work, "backup.HTM")
        os.link(page, backup)
        status, err, _ = self.run_as_nobody(path)
        self.assertEqual(status, 0, err)
        self.assertIn("ページ" + SAVED_ELSEWHERE + os.path.join(self.home, "data.HTM"), err)
        self.assertIn(b"colleague", read_bytes(page))
        self.assertIn(b"colleague", read_bytes(backup))
        self.assert_clean(folder, self.home, self.tmp)

    def test_a_page_that_cannot_be_written_goes_home_or_fails_alone(self):
        self.need_root()
        folder, path = self.shared_folder(0o555)
        page = self.colleagues_page(folder, 0o644)
        status, err, _ = self.run_as_nobody(path)
        self.assertEqual(status, 0, err)
        self.assertIn("ページ" + SAVED_ELSEWHERE + os.path.join(self.home, "data.HTM"), err)
        self.assertIn(b"<TD>c</TD>", read_bytes(os.path.join(self.home, "data.HTM")))
        self.assertIn(b"colleague", read_bytes(page))
        # Home holds a page the user may not write either: only the page is lost.
        for name in ("data.xlsx", "data.docx", "data.HTM"):
            os.remove(os.path.join(self.home, name))
        self.colleagues_page(self.home, 0o644)
        status, err, _ = self.run_as_nobody(path)
        self.assertEqual(status, 1, err)
        self.assertIn(ACCESS_DENIED, err)
        self.assertIn(NO_PAGE + os.path.join(folder, "data.HTM"), err)
        self.assertNotIn(SAVED_INCOMPLETE, err)
        self.assertEqual(sheet_cells(os.path.join(self.home, "data.xlsx")), {"A2": "data", "B3": "a", "C3": 1})
        self.assertEqual(document_tables(os.path.join(self.home, "data.docx")), [(1, 2)])
        self.assertIn(b"colleague", read_bytes(page))
        self.assert_clean(folder, self.home, self.tmp)


class InputsThatChange(FaultCase):
    def test_an_input_changed_while_it_is_read_fails_the_run(self):
        # The change comes right after a chosen read of the input, whatever
        # the machine's speed: the input is read through once for its
        # encoding (four reads of 256 KiB here), then again for its lines.
        path = os.path.join(self.folder, "data.txt")
        for change in ("input-emptied", "input-rewritten", "input-replaced", "input-grown"):
            for at, pass_ in ((1, "first"), (6, "second")):
                with self.subTest(change=change, read=pass_):
                    write_input(path, "EXCEL", 30000)
                    with open(path, "a", newline="") as f:
                        f.write("[WORD]\r\n[DATA]\r\nb,2\r\n[HTML]\r\n[DATA]\r\nc,3\r\n")
                    env = dict(self.shim_env(change), TABELKO_SHIM_INPUT=path, TABELKO_SHIM_CHANGE_AT=str(at))
                    try:
                        status, err, _ = self.run_program([path], env=env)
                        self.assertEqual(status, 1, err)
                        self.assertIn("tabelko: %s: %s" % (path, INPUT_CHANGED), err)
                        saved = sorted(set(os.listdir(self.folder)) - {"data.txt"})
                        if pass_ == "first":
                            self.assertEqual(saved, [])
                        else:
                            # What was read is saved, called incomplete; no page.
                            self.assertIn("data.xlsx", saved)
                            self.assertNotIn("data.HTM", saved)
                            for name in saved:
                                what = "ブック" if name.endswith(".xlsx") else "文書"
                                self.assertIn(os.path.join(self.folder, name) + INCOMPLETE % what, err)
                        self.assert_clean(self.folder, self.tmp)
                    finally:
                        for name in os.listdir(self.folder):
                            os.remove(os.path.join(self.folder, name))

    def test_a_page_finished_before_the_end_sees_the_change_too(self):
        # The page is done at the next section, before the input's end: the
        # change made while the input was first read through is seen then.
        path = os.path.join(self.folder, "data.txt")
        write_lines(path, "[HTML]", "[DATA]", "c,3")
        write_input(os.path.join(self.work, "rows.txt"), "EXCEL", 30000)
        with open(path, "ab") as f:
            f.write(read_bytes(os.path.join(self.work, "rows.txt")))
        env = dict(self.shim_env("input-rewritten"), TABELKO_SHIM_INPUT=path, TABELKO_SHIM_CHANGE_AT="1")
        status, err, _ = self.run_program([path], env=env)
        self.assertEqual(status, 1, err)
        self.assertIn("tabelko: %s: %s" % (path, INPUT_CHANGED), err)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "data.HTM")))
        self.assert_clean(self.folder, self.tmp)


class OneRunPerInput(FaultCase):
    def test_a_second_run_of_a_file_being_converted_refuses_at_once(self):
        path = os.path.join(self.folder, "d.txt")
        write_input(path, "WORD", 20000)
        # Any name of the file counts.
        other_name = os.path.join(self.folder, "same.txt")
        os.link(path, other_name)
        # The first run held still once it holds the file, and again once its
        # input is read and its document is being saved: the second run meets
        # it there whatever the machine's speed.
        moments = (("reading", "stop-locked", {}), ("saving", "no-tmpfile stop-hidden", {"TABELKO_SHIM_STOP_AT": "1"}))
        for moment, words, more in moments:
            with self.subTest(moment):
                env = dict(self.env, **self.shim_env(words), **more)
                with running([BIN, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as first:
                    wait_until(lambda: stopped(first), "the first run stops " + moment)
                    try:
                        status, err, _ = self.run_program([other_name])
                    finally:
                        first.send_signal(signal.SIGCONT)
                    self.assertEqual(status, 1, err)
                    self.assertIn(INPUT_BUSY, err)
                    first_err = first.communicate(timeout=TIMEOUT)[1].decode()
                self.assertEqual(first.returncode, 0, first_err)
                # The second run wrote nothing: one document, the first run's, whole.
                self.assertEqual(sorted(os.listdir(self.folder)), ["d.docx", "d.txt", "same.txt"])
                self.assertEqual(document_tables(os.path.join(self.folder, "d.docx")), [(20000, 4)])
                self.assert_clean(self.folder, self.tmp)
                os.remove(os.path.join(self.folder, "d.docx"))


class HeldByAnotherProgram(FaultCase):
    def test_each_lock_another_program_holds_is_told_as_such(self):
        path = os.path.join(self.folder, "h.txt")
        page = os.path.join(self.folder, "h.HTM")
        write_lines(path, "[HTML]", "[DATA]", "a")
        with open("/proc/self/comm") as f:
            named = IN_USE_BY % (f.read().strip(), os.getpid())
        cases = [
            # who holds what, the file, its lock, the message
            ("a backup script's flock", path, lambda fd: fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB),
             path + ": " + INPUT_BUSY),
            ("an editor's lockf", path, lambda fd: fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB), path + ": " + named),
            ("a viewer's share lock", page, lambda fd: fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB),
             page + ": " + named),
        ]
        for holder, held, lock, message in cases:
            with self.subTest(holder):
                with open(page, "wb") as f:
                    f.write(b"older page\r\n")
                fd = os.open(held, os.O_RDWR)
                try:
                    lock(fd)
                    status, err, _ = self.run_program([path])
                finally:
                    os.close(fd)
                self.assertEqual(status, 1, err)
                self.assertIn(message + "\n", err)
                self.assertEqual(read_bytes(page), b"older page\r\n")
                self.assertEqual(sorted(os.listdir(self.folder)), ["h.HTM", "h.txt"])
                self.assert_clean(self.folder, self.tmp)


class NonRegularInputs(FaultCase):
    def test_a_pipe_a_device_and_a_socket_are_refused_at_once(self):
        fifo = os.path.join(self.folder, "pipe.txt")
        os.mkfifo(fifo)
        sock_path = os.path.join(self.folder, "socket.txt")
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(sock_path)
        try:
            for path in (fifo, "/dev/zero", "/dev/null", sock_path):
                with self.subTest(path):
                    status, err, _ = self.run_program([path])
                    self.assertEqual(status, 1, err)
                    self.assertIn(INPUT_NOT_REGULAR, err)
        finally:
            sock.close()
        self.assertEqual(sorted(os.listdir(self.folder)), ["pipe.txt", "socket.txt"])


class LongNames(FaultCase):
    def test_names_past_the_limit_are_shortened_at_a_character_boundary(self):
        # 251 bytes: 83 kanji and two letters; name.txt and name.HTM fit in 255
        # bytes, name.xlsx and name.docx do not.  A second input's page does not.
        base = "漢" * 83 + "ab"
        path = os.path.join(self.folder, base + ".txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2", "[HTML]", "[DATA]", "c,3")
        page_base = "漢" * 84
        page_input = os.path.join(self.folder, page_base + ".t")
        write_lines(page_input, "[HTML]", "[DATA]", "d,4")
        for run in (1, 2):
            for argument in (path, page_input):
                status, err, _ = self.run_program([argument])
                self.assertEqual(status, 0, err)
        names = sorted(os.listdir(self.folder))
        for name in names:
            self.assertLessEqual(len(name.encode()), 255, name)
        # Each cut where a whole character still fits: 249 bytes of kanji and
        # "a" before ".xlsx", 246 before " (2).xlsx", 249 before ".HTM".
        self.assertEqual(names, sorted([
            base + ".txt", base + ".HTM", "漢" * 83 + "a.xlsx", "漢" * 83 + "a.docx", "漢" * 82 + " (2).xlsx",
            "漢" * 82 + " (2).docx", page_base + ".t", "漢" * 83 + ".HTM"]))
        for name in ("漢" * 83 + "a.xlsx", "漢" * 82 + " (2).xlsx"):
            self.assertEqual(sheet_cells(os.path.join(self.folder, name)), {"A2": base, "B3": "a", "C3": 1})
        for name in ("漢" * 83 + "a.docx", "漢" * 82 + " (2).docx"):
            self.assertEqual(document_tables(os.path.join(self.folder, name)), [(1, 2)])
        self.assertIn(b"<TD>d</TD>", read_bytes(os.path.join(self.folder, "漢" * 83 + ".HTM")))
        self.assert_clean(self.folder)

    def test_the_c_locale_cuts_between_characters_too(self):
        # Its names are read and shown as UTF-8: never half a character.
        base = "ab" + "漢" * 83
        path = os.path.join(self.folder, base + ".txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2")
        status, err, _ = self.run_program([path], env={"LC_ALL": "C"})
        self.assertEqual(status, 0, err)
        fitted = "ab" + "漢" * 82
        self.assertEqual(sorted(os.listdir(self.folder)), sorted([base + ".txt", fitted + ".docx", fitted + ".xlsx"]))
        self.assertNotIn("\ufffd", err)
        self.assertIn(os.path.join(self.folder, fitted + ".xlsx"), err)
        self.assert_clean(self.folder)

    def test_the_messages_say_where_the_files_went(self):
        base = "漢" * 83 + "ab"
        path = os.path.join(self.folder, base + ".txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2")
        status, err, _ = self.run_program([path])
        self.assertEqual(status, 0, err)
        fitted = os.path.join(self.folder, "漢" * 83 + "a")
        self.assertIn("ブック" + NAME_SHORTENED + fitted + ".xlsx", err)
        self.assertIn("文書" + NAME_SHORTENED + fitted + ".docx", err)
        page_input = os.path.join(self.folder, "漢" * 84 + ".t")
        write_lines(page_input, "[HTML]", "[DATA]", "d,4")
        status, err, _ = self.run_program([page_input])
        self.assertEqual(status, 0, err)
        self.assertIn("ページ" + NAME_SHORTENED + os.path.join(self.folder, "漢" * 83 + ".HTM"), err)


class FileSystemsWithout(FaultCase):
    SIGNALS = (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE, signal.SIGTERM,
               signal.SIGINT, signal.SIGHUP, signal.SIGXCPU, signal.SIGRTMIN + 3)

    def test_every_signal_that_ends_the_run_removes_its_hidden_files(self):
        path = os.path.join(self.folder, "data.txt")
        write_lines(path, "[HTML]", "[DATA]", "a,1", "[EXCEL]", "[DATA]", "b,2", "[WORD]", "[DATA]", "c,3")
        # Held still with hidden files in the folder while the lines go in:
        # the page's and the workbook's, then the document's too (made when
        # its section starts, since its text waits beside it).
        for moment, hidden, published in ((2, 2, []), (3, 3, [])):
            env = dict(self.env, **self.shim_env("no-tmpfile stop-hidden"), TABELKO_SHIM_STOP_AT=str(moment))
            for signal_number in self.SIGNALS:
                with self.subTest(moment=moment, signal=signal_number):
                    with running([BIN, path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))) as process:
                        wait_until(lambda: stopped(process), "the run stops with its hidden files")
                        self.assertEqual(len(hidden_entries(self.folder)), hidden)
                        process.send_signal(signal_number)
                        process.send_signal(signal.SIGCONT)
                        process.wait(timeout=TIMEOUT)
                    self.assertEqual(process.returncode, -signal_number)
                    self.assertEqual(sorted(os.listdir(self.folder)), sorted(["data.txt"] + published))
                    self.assert_clean(self.folder, self.tmp)
                    for name in published:
                        os.remove(os.path.join(self.folder, name))

    def test_a_name_made_in_between_is_never_replaced(self):
        # Without hard links a finished file is renamed to its name; another
        # program that makes that name just before keeps its file.
        path = os.path.join(self.folder, "data.txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2")
        status, err, _ = self.run_program([path], env=self.shim_env("no-tmpfile no-links race"))
        self.assertEqual(status, 0, err)
        self.assertEqual(read_bytes(os.path.join(self.folder, "data.xlsx")), b"another program's file\n")
        self.assertEqual(sheet_cells(os.path.join(self.folder, "data (2).xlsx")), {"A2": "data", "B3": "a", "C3": 1})
        self.assertEqual(document_tables(os.path.join(self.folder, "data.docx")), [(1, 2)])
        self.assertEqual(hidden_entries(self.folder), [])

    def test_the_last_resort_still_publishes_without_replacing(self):
        path = os.path.join(self.folder, "data.txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1")
        with open(os.path.join(self.folder, "data.xlsx"), "wb") as f:
            f.write(b"older workbook")
        status, err, _ = self.run_program([path], env=self.shim_env("no-tmpfile no-links no-renameat2"))
        self.assertEqual(status, 0, err)
        self.assertEqual(read_bytes(os.path.join(self.folder, "data.xlsx")), b"older workbook")
        self.assertEqual(sheet_cells(os.path.join(self.folder, "data (2).xlsx")), {"A2": "data", "B3": "a", "C3": 1})
        self.assertEqual(hidden_entries(self.folder), [])


class ChildPrograms(FaultCase):
    def test_a_page_whose_name_starts_with_a_dash_reaches_the_viewer_as_a_path(self):
        tools = os.path.join(self.work, "tools")
        os.mkdir(tools)
        seen = os.path.join(self.work, "seen")
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.part" && /bin/mv "%s.part" "%s"\n' % (seen, seen, seen))
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        write_lines(os.path.join(self.folder, "-x.txt"), "[HTML]", "[DATA]", "a")
        # A graphical session with no dialog program: messages on the terminal, the page to the viewer.
        status, err, _ = self.run_program(["-x.txt"], cwd=self.folder, env={"PATH": tools, "DISPLAY": ":99"})
        self.assertEqual(status, 0, err)
        wait_until(lambda: os.path.exists(seen), "the viewer starts")
        with open(seen) as f:
            self.assertEqual(f.read(), "./-x.HTM\n")

    def test_a_viewer_inherits_no_file_of_the_run(self):
        # The page goes to the viewer while the workbook's rows still wait in
        # the spreadsheet library's scratch file; the workbook goes to it too.
        tools = os.path.join(self.work, "tools")
        os.mkdir(tools)
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write("#!%s\nimport os, sys\nheld = []\n"
                    "for fd in os.listdir('/proc/self/fd'):\n"
                    "    try:\n"
                    "        held.append('%%s %%s\\n' %% (fd, os.readlink('/proc/self/fd/' + fd)))\n"
                    "    except OSError:\n"
                    "        pass  # the listing's own\n"
                    "seen = os.path.join(%r, os.path.basename(sys.argv[1]))\n"
                    "with open(seen + '.part', 'w') as f:\n"
                    "    f.write(''.join(held))\n"
                    "os.rename(seen + '.part', seen)\n" % (sys.executable, self.work))
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        path = os.path.join(self.folder, "v.txt")
        with open(path, "w", newline="") as f:
            f.write("[EXCEL]\r\n[DATA]\r\n" + "".join("%d,row\r\n" % i for i in range(3000)))
            f.write("[HTML]\r\n[DATA]\r\na\r\n")
        status, err, _ = self.run_program([path], env={"PATH": tools, "DISPLAY": ":99"})
        self.assertEqual(status, 0, err)
        for name in ("v.HTM", "v.xlsx"):
            seen = os.path.join(self.work, name)
            wait_until(lambda: os.path.exists(seen), "the viewer gets " + name)
            with open(seen) as f:
                held = f.read().splitlines()
            self.assertEqual(sorted(line.split(" ", 1)[0] for line in held), ["0", "1", "2"], (name, held))


class StandardStreams(FaultCase):
    def test_a_run_started_with_them_closed_saves_whole_files(self):
        # As some daemons and desktop launchers start programs: nothing the
        # run opens may become descriptor 0, 1 or 2.
        path = os.path.join(self.folder, "s.txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "b,2", "[WORD]", "[DATA]", "c,3", "[HTML]", "[DATA]", "d")
        status, err, out = self.run_program([path], script='exec "$@" <&- >&- 2>&-', private_mounts=False)
        self.assertEqual((status, err, out), (0, "", ""))
        self.assertEqual(sheet_cells(os.path.join(self.folder, "s.xlsx")),
                         {"A2": "s", "B3": "a", "C3": 1, "B4": "b", "C4": 2})
        self.assertEqual(document_tables(os.path.join(self.folder, "s.docx")), [(1, 2)])
        self.assertIn(b">d<", read_bytes(os.path.join(self.folder, "s.HTM")))
        self.assert_clean(self.folder, self.tmp)


class IncompleteFiles(FaultCase):
    def test_what_a_failed_run_saves_is_called_incomplete(self):
        path = os.path.join(self.folder, "data.txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", "[WORD]", "[DATA]", "b,2", "[DATA]",
                    ",".join(str(i) for i in range(100)))
        status, err, _ = self.run_program([path])
        self.assertEqual(status, 1, err)
        self.assertIn(TOO_MANY_COLUMNS, err)
        self.assertIn(os.path.join(self.folder, "data.xlsx") + INCOMPLETE % "ブック", err)
        self.assertIn(os.path.join(self.folder, "data.docx") + INCOMPLETE % "文書", err)
        self.assertEqual(sheet_cells(os.path.join(self.folder, "data.xlsx")), {"A2": "data", "B3": "a", "C3": 1})
        self.assertEqual(document_tables(os.path.join(self.folder, "data.docx")), [(1, 2)])
        self.assert_clean(self.folder, self.tmp)


class Terminal(FaultCase):
    def run_on_terminal(self, argv):
        """Runs with standard output and standard error on one pseudo-terminal: (status, what it shows)."""
        master, slave = os.openpty()
        process = subprocess.Popen([BIN] + argv, env=self.env, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # every writer has closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        return process.wait(timeout=TIMEOUT), shown

    def test_control_characters_in_names_reach_the_terminal_escaped(self):
        # A name that would set the terminal's title, and the C1 form of an escape.
        base = "t\x1b]0;owned\x07\u009b31m"
        path = os.path.join(self.folder, base + ".txt")
        write_lines(path, "[EXCEL]", "[DATA]", "a,1", *FAILING_AFTER_THE_PAGE)
        status, shown = self.run_on_terminal([path])
        self.assertEqual(status, 1, shown)
        escaped = os.path.join(self.folder, "t\\033]0;owned\\a\\302\\23331m").encode()
        for control in (b"\x1b", b"\x07", "\u009b".encode()):
            self.assertNotIn(control, shown)
        self.assertIn(NO_PAGE.encode() + escaped + b".HTM", shown)
        self.assertIn("途中までのブックを保存しました: ".encode() + escaped + b".xlsx", shown)


class XmlEscapes(FaultCase):
    def cells(self, name):
        """The cells of |name| with the format's _xHHHH_ escapes decoded, as spreadsheets read them."""
        import re
        return {at: re.sub("_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), value)
                for at, value in sheet_cells(os.path.join(self.folder, name)).items()}

    def test_cells_of_characters_xml_cannot_carry_stay_in_the_workbook_and_leave_the_document(self):
        path = os.path.join(self.folder, "odd.txt")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write('[EXCEL]\r\nHEADER_SHOW=0\r\n[DATA]\r\na,"\x02",\ufffe\r\n')
            f.write('[WORD]\r\n[DATA]\r\na,"\x02",\ufffe\r\n')
        status, err, _ = self.run_program([path])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(self.cells("odd.xlsx"), {"A2": "odd", "B3": "a", "C3": "\x02", "D3": "\ufffe"})
        import docx
        table = docx.Document(os.path.join(self.folder, "odd.docx")).tables[0]
        self.assertEqual([cell.text for cell in table.rows[0].cells], ["a", "", ""])
        self.assert_clean(self.folder, self.tmp)

    def test_the_longest_cell_holding_an_escaped_underscore_is_saved(self):
        longest = "a" * 32763 + "_x1_"  # at the limit as a reader counts; past it with its "_" escaped
        path = os.path.join(self.folder, "long.txt")
        write_lines(path, "[EXCEL]", "HEADER_SHOW=0", "[DATA]", longest)
        status, err, _ = self.run_program([path])
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(self.cells("long.xlsx"), {"A2": "long", "B3": longest})
        self.assert_clean(self.folder, self.tmp)


class Refusals(FaultCase):
    def test_a_row_wider_than_a_word_table_is_refused_at_its_line(self):
        path = os.path.join(self.folder, "wide.txt")
        with open(path, "w", newline="") as f:
            f.write("[WORD]\r\n[DATA]\r\n" + ",".join(str(i) for i in range(100)) + "\r\n")
        status, err, _ = self.run_program([path])
        self.assertEqual(status, 1, err)
        self.assertTrue(err.startswith("tabelko: %s:3: " % path), err)
        self.assertIn(TOO_MANY_COLUMNS, err)
        self.assert_clean(self.folder, self.tmp)


@unittest.skipIf(SANITIZED, "the sanitizer cannot run under a memory limit")
class DocumentMemory(FaultCase):
    """The document holds a line in a few times its length, as the page and
    the workbook do: the limits below leave the program about 60 MB of its
    own and four to five times the line."""

    def run_limited(self, path, kib):
        return self.run_program([path], script='ulimit -v %d && exec "$@"' % kib, private_mounts=False)

    def test_a_line_of_millions_of_fields_is_refused_before_they_are_kept(self):
        path = os.path.join(self.folder, "wide.txt")
        with open(path, "w", newline="") as f:
            f.write("[WORD]\r\n[DATA]\r\na,b\r\n" + ",".join("a" * 5000000) + "\r\n")  # 10 MB
        status, err, _ = self.run_limited(path, 110 * 1024)
        self.assertEqual(status, 1, err)
        self.assertEqual(err, "tabelko: %s:4: %s (5000000 列)\ntabelko: %s%s\n"
                         % (path, "表にできるのは " + TOO_MANY_COLUMNS, os.path.join(self.folder, "wide.docx"),
                            INCOMPLETE % "文書"))
        self.assertEqual(document_tables(os.path.join(self.folder, "wide.docx")), [])
        self.assert_clean(self.folder, self.tmp)

    def test_a_cell_of_forty_megabytes_is_saved(self):
        path = os.path.join(self.folder, "long.txt")
        with open(path, "w", newline="") as f:
            f.write("[WORD]\r\n[DATA]\r\n" + "a" * 40000000 + "\r\n")
        status, err, _ = self.run_limited(path, 240 * 1024)
        self.assertEqual((status, err), (0, ""))
        import docx
        table = docx.Document(os.path.join(self.folder, "long.docx")).tables[0]
        self.assertEqual(len(table.rows[0].cells[0].text), 40000000)
        self.assert_clean(self.folder, self.tmp)


if __name__ == "__main__":
    if SANITIZED:
        sys.argv.remove("--sanitized")
    if "--shim" in sys.argv:
        at = sys.argv.index("--shim")
        SHIM = os.path.realpath(sys.argv[at + 1])
        del sys.argv[at:at + 2]
    BIN = os.path.realpath(sys.argv.pop(1))
    if not MOUNT_OK:
        print("skipping the cases that mount file systems: " + MOUNT_WHY)
    unittest.main(verbosity=2)
