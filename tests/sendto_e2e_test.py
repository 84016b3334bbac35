#!/usr/bin/env python3
"""The real program started without arguments, as a user starts it to put
itself into the file manager's menu or take itself out again, answered
through a pseudo-terminal.

Usage: sendto_e2e_test.py PATH-TO-TABELKO
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
PROMPT = "[はい(Y)/いいえ(N)]".encode()
REGISTER = "エクスプローラの送るに「Tabelkoを登録しますか」".encode()
REMOVE = "エクスプローラの送るの「Tabelkoを削除しますか」".encode()
TIMEOUT = 20


def read_until(fd, pid, wanted):
    """Reads from the terminal until |wanted| shows (None: until the program
    closes it).  Returns everything read."""
    out = b""
    deadline = time.monotonic() + TIMEOUT
    while wanted is None or wanted not in out:
        left = deadline - time.monotonic()
        if left <= 0:
            os.kill(pid, signal.SIGKILL)
            raise AssertionError("timed out waiting for %r; got %r" % (wanted, out))
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # EIO: the program has closed the terminal
            chunk = b""
        if not chunk:
            if wanted is None:
                break
            raise AssertionError("the program ended before %r; got %r" % (wanted, out))
        out += chunk
    return out


def run_on_terminal(env, answer):
    """Starts the program on a new terminal, types |answer| at its prompt and
    returns (exit status, everything it wrote)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execve(BINARY, [BINARY], env)
        finally:
            os._exit(127)
    try:
        out = read_until(fd, pid, PROMPT)
        os.write(fd, answer)
        out += read_until(fd, pid, None)
    finally:
        os.close(fd)
        _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), out


def run_without_terminal(env):
    done = subprocess.run([BINARY], stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=TIMEOUT)
    return done.returncode, done.stdout + done.stderr


class SendToSetup(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tabelko-e2e-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        self.link = os.path.join(self.home, ".local/share/nautilus/scripts/Tabelko")

    def tearDown(self):
        shutil.rmtree(self.root)

    def env(self, **extra):
        # No graphical session: the question goes to the terminal.
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config")}
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def assertRegistered(self, link):
        self.assertTrue(os.path.islink(link), link)
        self.assertEqual(os.path.realpath(link), os.path.realpath(BINARY))

    def register(self):
        status, out = run_on_terminal(self.env(), b"y\n")
        self.assertEqual(status, 0, out)
        self.assertRegistered(self.link)

    def test_yes_registers_and_the_next_yes_removes(self):
        status, out = run_on_terminal(self.env(), b"y\n")
        self.assertEqual(status, 0, out)
        self.assertIn(b"Tabelko", out.split(REGISTER)[0], "the banner comes before the question")
        self.assertIn(REGISTER, out)
        self.assertRegistered(self.link)

        status, out = run_on_terminal(self.env(), b"Y\n")
        self.assertEqual(status, 0, out)
        self.assertIn(REMOVE, out)
        self.assertFalse(os.path.lexists(self.link))
        self.assertTrue(os.path.isdir(os.path.dirname(self.link)), "the scripts folder stays")

    def test_data_home_moves_the_shortcut(self):
        data_home = os.path.join(self.root, "data")
        status, out = run_on_terminal(self.env(XDG_DATA_HOME=data_home), b"y\n")
        self.assertEqual(status, 0, out)
        self.assertRegistered(os.path.join(data_home, "nautilus/scripts/Tabelko"))
        self.assertFalse(os.path.lexists(self.link))

    def test_answers_other_than_yes_change_nothing(self):
        for present in (False, True):
            if present:
                self.register()
            for answer in (b"n\n", b"N\n", b"\n", b"yes\n", b"\x04"):  # \x04: end of input
                with self.subTest(present=present, answer=answer):
                    status, out = run_on_terminal(self.env(), answer)
                    self.assertEqual(status, 0, out)
                    self.assertIn(REMOVE if present else REGISTER, out)
                    self.assertEqual(os.path.lexists(self.link), present)
                    if present:
                        self.assertRegistered(self.link)

    def test_without_a_terminal_or_display_nothing_changes_and_says_so(self):
        # Standard input holds data, not an answer: cron, or `cat f | tabelko`.
        for present in (False, True):
            if present:
                self.register()
            for piped in (None, b"y\n"):
                with self.subTest(present=present, piped=piped):
                    stdin = {"input": piped} if piped else {"stdin": subprocess.DEVNULL}
                    done = subprocess.run([BINARY], capture_output=True, env=self.env(), timeout=TIMEOUT, **stdin)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertNotIn(PROMPT, done.stderr)
                    self.assertTrue(done.stderr.endswith(
                        "tabelko: 質問に答える端末も画面もないため、何も変更しません\n".encode()), done.stderr)
                    self.assertEqual(os.path.lexists(self.link), present)

    def fake_zenity(self, status):
        """A zenity on PATH that notes its arguments and ends with |status|."""
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        script = os.path.join(bin_dir, "zenity")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\0" "$a"; done > "%s/zenity-args"\nexit %d\n'
                    % (self.root, status))
        os.chmod(script, 0o755)
        return bin_dir

    def zenity_args(self):
        with open(os.path.join(self.root, "zenity-args"), "rb") as f:
            return f.read().split(b"\0")[:-1]

    def test_a_graphical_session_asks_through_zenity(self):
        # 0 is the Yes button; 1 is No, Escape or closing the window; 5 a timeout.
        for session, status, registered in (("DISPLAY", 0, True), ("WAYLAND_DISPLAY", 0, True),
                                            ("DISPLAY", 1, False), ("DISPLAY", 5, False)):
            with self.subTest(session=session, status=status):
                if os.path.lexists(self.link):
                    os.unlink(self.link)
                bin_dir = self.fake_zenity(status)
                env = self.env(PATH=bin_dir + ":/usr/bin:/bin", **{session: ":99"})
                code, out = run_without_terminal(env)
                self.assertEqual(code, 0, out)
                self.assertEqual(os.path.lexists(self.link), registered)
                args = self.zenity_args()
                self.assertEqual(args[:-1], [
                    b"--question", b"--no-markup", "--title=確認".encode(), b"--icon-name=dialog-question",
                    "--ok-label=はい(_Y)".encode(), "--cancel-label=いいえ(_N)".encode()])
                self.assertTrue(args[-1].startswith(b"--text=Tabelko "), args[-1])
                self.assertTrue(args[-1].endswith(b"\r\n\r\n" + REGISTER), args[-1])

    def test_without_a_home_the_banner_alone(self):
        status, out = run_without_terminal(self.env(HOME=None, XDG_CONFIG_HOME=None))
        self.assertEqual(status, 0, out)
        self.assertIn(b"Tabelko", out)
        self.assertNotIn(REGISTER, out)
        self.assertNotIn(REMOVE, out)
        self.assertEqual(os.listdir(self.home), [])


if __name__ == "__main__":
    BINARY = os.path.realpath(sys.argv.pop(1))
    unittest.main()
