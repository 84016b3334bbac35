#!/usr/bin/env python3
"""The real program started without arguments, as a user starts it to put
itself into the file managers' menus or take itself out again, answered
through a pseudo-terminal, with a scratch home folder.

Usage: sendto_e2e_test.py PATH-TO-TABELKO
"""
import glob
import os
import pty
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
PROMPT = "[y/N] (y: はい、Enter: いいえ)".encode()
REGISTER = "ファイルマネージャーのメニューに「Tabelkoを登録しますか」".encode()
REMOVE = "ファイルマネージャーのメニューから「Tabelkoを削除しますか」".encode()
TIMEOUT = 20

# Each file manager's entry, under the scratch home, in the order reported.
ENTRIES = [
    ("GNOME Files", ".local/share/nautilus/scripts/Tabelko"),
    ("Nemo", ".local/share/nemo/scripts/Tabelko"),
    ("Caja", ".config/caja/scripts/Tabelko"),
    ("Dolphin", ".local/share/kio/servicemenus/tabelko.desktop"),
    ("Thunar", ".config/Thunar/uca.xml"),
]

# The user's own custom actions, as Thunar writes them.
USERS_UCA = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
             "\t<icon>utilities-terminal</icon>\n\t<name>Open Terminal Here</name>\n"
             "\t<name xml:lang=\"ja\">端末をここで開く</name>\n\t<unique-id>1700000000000000-1</unique-id>\n"
             "\t<command>exo-open --working-directory %f --launch TerminalEmulator</command>\n"
             "\t<description>Example &amp; more</description>\n\t<patterns>*</patterns>\n"
             "\t<startup-notify/>\n\t<directories/>\n</action>\n"
             "<!-- my own, by hand -->\n<action><name>Count</name><unique-id>7-2</unique-id>"
             "<command>wc -l %f</command><patterns>*.txt</patterns><text-files/></action>\n"
             "</actions>\n").encode()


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


def run_on_terminal(env, answer, binary=None, prompt=PROMPT):
    """Starts the program on a new terminal, types |answer| at its |prompt|
    and returns (exit status, everything it wrote)."""
    binary = binary or BINARY
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.execve(binary, [binary], env)
        finally:
            os._exit(127)
    try:
        out = read_until(fd, pid, prompt)
        os.write(fd, answer)
        out += read_until(fd, pid, None)
    finally:
        os.close(fd)
        _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), out


def run_without_terminal(env):
    done = subprocess.run([BINARY], stdin=subprocess.DEVNULL, capture_output=True, env=env, timeout=TIMEOUT)
    return done.returncode, done.stdout + done.stderr


def exec_arguments(value):
    """The arguments of a desktop entry's Exec |value|: its string escapes
    undone, then split at blanks, a double-quoted argument taking "\\"
    before any character as that character."""
    text = value.replace("\\s", " ").replace("\\\\", "\\")
    args, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
        elif text[i] == '"':
            arg, i = "", i + 1
            while text[i] != '"':
                if text[i] == "\\":
                    i += 1
                arg, i = arg + text[i], i + 1
            args.append(arg)
            i += 1
        else:
            end = text.find(" ", i)
            end = len(text) if end < 0 else end
            args.append(text[i:end])
            i = end
    return args


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def dolphin_exec(path):
    """The arguments of the Exec of Tabelko's action in a service menu, "%%"
    read as "%" (a "%f" is left for the file)."""
    lines = read_text(path).split("[Desktop Action tabelko]\n")[1].splitlines()
    exec_line = next(line[len("Exec="):] for line in lines if line.startswith("Exec="))
    return [a.replace("\0", "%") for a in exec_arguments(exec_line.replace("%%", "\0"))]


def tree(root):
    """Every file, link and folder under |root| with what it holds."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                found[path] = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                found[path] = "folder"
            else:
                with open(path, "rb") as f:
                    found[path] = (f.read(), os.stat(path).st_mode)
    return found


class SendToSetup(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tabelko-e2e-")
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)

    def tearDown(self):
        shutil.rmtree(self.root)

    def entry(self, relative):
        return os.path.join(self.home, relative)

    def env(self, **extra):
        # No graphical session: the question goes to the terminal.  The
        # system's own Thunar actions are kept out of the way.
        env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "HOME": self.home,
               "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
               "XDG_CONFIG_DIRS": os.path.join(self.root, "etc-xdg")}
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def registered(self, program=None):
        """The file managers whose entry starts |program|."""
        program = os.path.realpath(program or BINARY)
        found = []
        for name, relative in ENTRIES:
            path = self.entry(relative)
            if name == "Thunar":
                ok = os.path.exists(path) and "<unique-id>tabelko</unique-id>" in read_text(path)
            elif name == "Dolphin":
                ok = os.path.exists(path) and dolphin_exec(path)[0] == program
            else:
                ok = os.path.islink(path) and os.path.realpath(path) == program
            if ok:
                found.append(name)
        return found

    def register(self, answer=b"y\n", **env):
        status, out = run_on_terminal(self.env(**env), answer)
        self.assertEqual(status, 0, out)
        return out

    def test_yes_registers_in_every_menu_and_the_next_yes_removes_every_entry(self):
        out = self.register()
        self.assertIn(b"Tabelko", out.split(REGISTER)[0], "the banner comes before the question")
        self.assertEqual(self.registered(), [name for name, _ in ENTRIES])
        told = out.split(PROMPT)[1].decode().strip().splitlines()[1:]
        self.assertEqual(told, ["%s に登録しました: %s" % (name, self.entry(relative)) for name, relative in ENTRIES])

        out = self.register(b"Y\n")
        self.assertIn(REMOVE, out)
        self.assertEqual(self.registered(), [])
        told = out.split(PROMPT)[1].decode().strip().splitlines()[1:]
        self.assertEqual(told, ["%s から削除しました: %s" % (name, self.entry(relative)) for name, relative in ENTRIES])
        for _, relative in ENTRIES[:4]:
            self.assertFalse(os.path.lexists(self.entry(relative)), relative)
        self.assertTrue(os.path.isdir(os.path.dirname(self.entry(ENTRIES[0][1]))), "the scripts folder stays")

    def test_in_english_the_prompt_shows_the_answers_and_no_as_the_default(self):
        status, out = run_on_terminal(self.env(LC_ALL="en_US.UTF-8"), b"\n", prompt=b"\r\n[y/N] ")
        self.assertEqual(status, 0, out)
        self.assertEqual(self.registered(), [])

    def test_any_one_entry_present_is_registered_and_removing_takes_it_out(self):
        for keep, relative in ENTRIES:
            with self.subTest(present=keep):
                self.register()
                for name, other in ENTRIES:
                    if name != keep and name != "Thunar":
                        os.unlink(self.entry(other))
                if keep != "Thunar":
                    os.unlink(self.entry(ENTRIES[4][1]))
                before = tree(self.home)
                out = self.register()
                self.assertIn(REMOVE, out)
                self.assertEqual(self.registered(), [])
                told = out.split(PROMPT)[1].decode().strip().splitlines()[1:]
                self.assertEqual(told, ["%s から削除しました: %s" % (keep, self.entry(relative))])
                after = tree(self.home)
                changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
                self.assertEqual(changed, [self.entry(relative)], "nothing else is touched")
                shutil.rmtree(self.home)
                os.makedirs(self.home)

    def test_the_users_thunar_actions_stay_byte_for_byte(self):
        uca = self.entry(ENTRIES[4][1])
        os.makedirs(os.path.dirname(uca))
        with open(uca, "wb") as f:
            f.write(USERS_UCA)
        self.register()
        with open(uca, "rb") as f:
            added = f.read()
        close = USERS_UCA.index(b"</actions>")
        self.assertEqual(added[:close], USERS_UCA[:close])
        self.assertEqual(added[-len(USERS_UCA) + close:], USERS_UCA[close:])
        self.assertIn(b"<unique-id>tabelko</unique-id>", added[close:])

        self.register()
        with open(uca, "rb") as f:
            self.assertEqual(f.read(), USERS_UCA)
        self.assertEqual(os.listdir(os.path.dirname(uca)), ["uca.xml"], "no scratch file left")

    def test_a_uca_xml_that_cannot_be_read_is_left_alone_with_a_message(self):
        uca = self.entry(ENTRIES[4][1])
        os.makedirs(os.path.dirname(uca))
        broken = USERS_UCA.replace(b"</action>\n</actions>", b"</actions>")
        with open(uca, "wb") as f:
            f.write(broken)
        for answer in (b"y\n", b"y\n"):
            status, out = run_on_terminal(self.env(), answer)
            self.assertEqual(status, 1, out)
            self.assertIn(("%s: Thunar のメニューを変更できません: ファイルの形式を読み取れないため、そのままにしました"
                           % uca).encode(), out)
            with open(uca, "rb") as f:
                self.assertEqual(f.read(), broken)
        self.assertEqual(self.registered(), [], "the second start took the others out again")

    def test_no_changes_nothing_anywhere(self):
        uca = self.entry(ENTRIES[4][1])
        os.makedirs(os.path.dirname(uca))
        with open(uca, "wb") as f:
            f.write(USERS_UCA)
        for present in (False, True):
            if present:
                self.register()
            before = tree(self.home)
            for answer in (b"n\n", b"N\n", b"\n", b"yes\n", b"\x04"):  # \x04: end of input
                with self.subTest(present=present, answer=answer):
                    status, out = run_on_terminal(self.env(), answer)
                    self.assertEqual(status, 0, out)
                    self.assertIn(REMOVE if present else REGISTER, out)
                    self.assertNotIn("しました".encode(), out)
                    self.assertEqual(tree(self.home), before)

    def test_the_xdg_folders_move_the_entries(self):
        data, config = os.path.join(self.root, "data"), os.path.join(self.root, "config")
        self.register(XDG_DATA_HOME=data, XDG_CONFIG_HOME=config)
        self.assertTrue(os.path.islink(os.path.join(data, "nautilus/scripts/Tabelko")))
        self.assertTrue(os.path.islink(os.path.join(config, "caja/scripts/Tabelko")))
        self.assertTrue(os.path.exists(os.path.join(data, "kio/servicemenus/tabelko.desktop")))
        self.assertTrue(os.path.exists(os.path.join(config, "Thunar/uca.xml")))
        self.assertEqual(os.listdir(self.home), [])

    def test_every_entry_starts_the_program_on_the_chosen_file(self):
        # A program whose path needs quoting in every form.
        folder = os.path.join(self.root, "my 'tools' & \"100%\" $HOME")
        os.makedirs(folder)
        program = os.path.join(folder, "tabelko")
        shutil.copy(BINARY, program)
        status, out = run_on_terminal(self.env(), b"y\n", binary=program)
        self.assertEqual(status, 0, out)
        self.assertEqual(self.registered(program), [name for name, _ in ENTRIES])

        dolphin = self.entry(ENTRIES[3][1])
        self.assertTrue(os.stat(dolphin).st_mode & 0o100, "KDE runs an executable service menu only")
        if shutil.which("desktop-file-validate"):
            done = subprocess.run(["desktop-file-validate", dolphin], capture_output=True, text=True)
            self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))

        chosen = os.path.join(self.root, "chosen file.txt")
        for name, command in self.menu_commands(chosen):
            with self.subTest(file_manager=name):
                page = chosen[:-len(".txt")] + ".HTM"
                with open(chosen, "w") as f:
                    f.write("[HTML]\n[DATA]\na,b\n1,2\n")
                done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                      env=self.env(), timeout=TIMEOUT)
                self.assertEqual(done.returncode, 0, done)
                self.assertTrue(os.path.exists(page), command)
                os.unlink(page)

    def menu_commands(self, chosen):
        """How each file manager starts its entry on |chosen|."""
        for name, relative in ENTRIES[:3]:
            yield name, [self.entry(relative), chosen]
        args = dolphin_exec(self.entry(ENTRIES[3][1]))
        yield "Dolphin", [a.replace("%f", chosen) for a in args]
        # Thunar: its %-codes, then /bin/sh.
        command = read_text(self.entry(ENTRIES[4][1])).split("<command>")[1].split("</command>")[0]
        for entity, char in (("&apos;", "'"), ("&quot;", '"'), ("&lt;", "<"), ("&gt;", ">"), ("&amp;", "&")):
            command = command.replace(entity, char)
        command = command.replace("%%", "\0").replace("%f", shlex.quote(chosen)).replace("\0", "%")
        yield "Thunar", ["/bin/sh", "-c", command]

    def test_entries_that_are_not_tabelkos_are_left_alone_with_a_message(self):
        script = self.entry(ENTRIES[0][1])
        os.makedirs(os.path.dirname(script))
        with open(script, "w") as f:
            f.write("#!/bin/sh\n# my own Tabelko script\n")
        status, out = run_on_terminal(self.env(), b"y\n")
        self.assertEqual(status, 1, out)
        self.assertIn(("%s: GNOME Files のメニューを変更できません: Tabelko のものではないファイルがあるため"
                       % script).encode(), out)
        with open(script) as f:
            self.assertEqual(f.read(), "#!/bin/sh\n# my own Tabelko script\n")
        self.assertEqual(self.registered(), [name for name, _ in ENTRIES[1:]])
        self.register()
        self.assertTrue(os.path.exists(script), "removal leaves it too")

    def test_without_a_terminal_or_display_nothing_changes_and_says_so(self):
        # Standard input holds data, not an answer: cron, or `cat f | tabelko`.
        for present in (False, True):
            if present:
                self.register()
            for piped in (None, b"y\n"):
                with self.subTest(present=present, piped=piped):
                    before = tree(self.home)
                    stdin = {"input": piped} if piped else {"stdin": subprocess.DEVNULL}
                    done = subprocess.run([BINARY], capture_output=True, env=self.env(), timeout=TIMEOUT, **stdin)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertNotIn(PROMPT, done.stderr)
                    self.assertTrue(done.stderr.endswith(
                        "tabelko: 質問に答える端末も画面もないため、何も変更しません\n".encode()), done.stderr)
                    self.assertEqual(tree(self.home), before)

    def fake_zenity(self, status):
        """A zenity on PATH that notes the arguments of each dialog in a file
        of its own (zenity-args.1, .2, ...) and ends with |status|; a dialog
        other than the question ends with 0."""
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        script = os.path.join(bin_dir, "zenity")
        with open(script, "w") as f:
            f.write('#!/bin/sh\nn=1\nwhile [ -e "%s/zenity-args.$n" ]; do n=$((n + 1)); done\n'
                    'for a in "$@"; do printf "%%s\\0" "$a"; done > "%s/zenity-args.$n"\n'
                    '[ "$1" = --question ] && exit %d\nexit 0\n' % (self.root, self.root, status))
        os.chmod(script, 0o755)
        for old in glob.glob(os.path.join(self.root, "zenity-args.*")):
            os.unlink(old)
        return bin_dir

    def zenity_calls(self):
        """The arguments of every dialog shown, in order."""
        calls = []
        while os.path.exists(os.path.join(self.root, "zenity-args.%d" % (len(calls) + 1))):
            with open(os.path.join(self.root, "zenity-args.%d" % (len(calls) + 1)), "rb") as f:
                calls.append(f.read().split(b"\0")[:-1])
        return calls

    def test_a_graphical_session_asks_through_zenity(self):
        # 0 is the Yes button; 1 is No, Escape or closing the window; 5 a timeout.
        for session, status, registered in (("DISPLAY", 0, True), ("WAYLAND_DISPLAY", 0, True),
                                            ("DISPLAY", 1, False), ("DISPLAY", 5, False)):
            with self.subTest(session=session, status=status):
                shutil.rmtree(self.home)
                os.makedirs(self.home)
                bin_dir = self.fake_zenity(status)
                env = self.env(PATH=bin_dir + ":/usr/bin:/bin", **{session: ":99"})
                code, out = run_without_terminal(env)
                self.assertEqual(code, 0, out)
                self.assertEqual(self.registered(), [name for name, _ in ENTRIES] if registered else [])
                self.assertNotIn("しました".encode(), out, "no report without a terminal")
                calls = self.zenity_calls()
                args = calls[0]
                self.assertEqual(args[:-1], [
                    b"--question", b"--no-markup", "--title=確認".encode(), b"--icon-name=dialog-question",
                    "--ok-label=はい(_Y)".encode(), "--cancel-label=いいえ(_N)".encode()])
                self.assertTrue(args[-1].startswith(b"--text=Tabelko "), args[-1])
                self.assertTrue(args[-1].endswith(b"\r\n\r\n" + REGISTER), args[-1])
                # After Yes, one message lists what was added.
                added = b"\n".join(("%s に登録しました: %s" % (name, self.entry(relative))).encode()
                                   for name, relative in ENTRIES)
                self.assertEqual(calls[1:], [[b"--info", b"--no-markup", b"--title=tabelko", b"--text=" + added]]
                                 if registered else [])

    def test_after_yes_to_the_removal_a_graphical_session_lists_what_went(self):
        self.register()
        bin_dir = self.fake_zenity(0)
        code, out = run_without_terminal(self.env(PATH=bin_dir + ":/usr/bin:/bin", DISPLAY=":99"))
        self.assertEqual(code, 0, out)
        self.assertEqual(self.registered(), [])
        calls = self.zenity_calls()
        self.assertEqual([call[0] for call in calls], [b"--question", b"--info"])
        removed = b"\n".join(("%s から削除しました: %s" % (name, self.entry(relative))).encode()
                             for name, relative in ENTRIES)
        self.assertEqual(calls[1][-1], b"--text=" + removed)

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
