#!/usr/bin/env python3
"""Tabelko installed as a Linux program: `cmake --install` of a build into a
scratch DESTDIR puts every file in its place, and each works: the program,
the desktop entry (desktop-file-validate), the icon, both manual pages
(`man --warnings`), the bash completion.

Usage: install_test.py BUILD-DIR SOURCE-DIR VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = SOURCE = VERSION = None


def installed_files(prefix_root):
    found = set()
    for folder, _, files in os.walk(prefix_root):
        for name in files:
            found.add(os.path.relpath(os.path.join(folder, name), prefix_root))
    return found


def need(program, package):
    if not shutil.which(program):
        raise AssertionError("%s is missing: install %s (scripts/setup.sh --tests)" % (program, package))


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tabelko-install-")
        env = dict(os.environ, DESTDIR=cls.root)
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=env,
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        cls.usr = os.path.join(cls.root, "usr")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def path(self, relative):
        return os.path.join(self.usr, relative)

    def test_every_file_is_in_its_place_and_nothing_else(self):
        examples = {"share/doc/tabelko/examples/" + name for name in os.listdir(os.path.join(SOURCE, "examples"))}
        self.assertEqual(installed_files(self.usr), {
            "bin/tabelko",
            "share/man/man1/tabelko.1",
            "share/man/ja/man1/tabelko.1",
            "share/bash-completion/completions/tabelko",
            "share/zsh/site-functions/_tabelko",
            "share/applications/tabelko.desktop",
            "share/icons/hicolor/scalable/apps/tabelko.svg",
            "share/doc/tabelko/README.md",
            "share/doc/tabelko/copyright",
            "share/locale/en/LC_MESSAGES/tabelko.mo",
        } | examples)
        self.assertTrue(os.access(self.path("bin/tabelko"), os.X_OK))
        for relative in installed_files(self.usr) - {"bin/tabelko"}:
            self.assertEqual(os.stat(self.path(relative)).st_mode & 0o777, 0o644, relative)

    def test_the_installed_program_runs(self):
        done = subprocess.run([self.path("bin/tabelko"), "--version"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, 0, done)
        self.assertIn("Tabelko", done.stdout)
        self.assertIn(VERSION, done.stdout)

    def test_the_desktop_entry_offers_tabelko_for_text_and_csv_files(self):
        need("desktop-file-validate", "desktop-file-utils")
        entry = self.path("share/applications/tabelko.desktop")
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ""))
        with open(entry, encoding="utf-8") as f:
            keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(keys["Exec"], "tabelko %f")
        self.assertEqual(set(keys["MimeType"].rstrip(";").split(";")),
                         {"text/csv", "text/plain", "text/tab-separated-values"})
        for key in ("Name", "Name[ja]", "Comment", "Comment[ja]"):
            self.assertTrue(keys.get(key), key)
        self.assertEqual(keys["Icon"], "tabelko")
        icon = ElementTree.parse(self.path("share/icons/hicolor/scalable/apps/tabelko.svg")).getroot()
        self.assertEqual(icon.tag, "{http://www.w3.org/2000/svg}svg")
        self.assertEqual(icon.get("viewBox"), "0 0 64 64")

    def test_both_manual_pages_render_without_a_warning(self):
        need("man", "man-db")
        for page, locale, heading in (("share/man/man1/tabelko.1", "C.UTF-8", "NAME"),
                                      ("share/man/ja/man1/tabelko.1", "ja_JP.UTF-8", "名前"),
                                      ("share/man/ja/man1/tabelko.1", "C.UTF-8", "名前")):
            with self.subTest(page=page, locale=locale):
                env = dict(os.environ, LC_ALL=locale, LANG=locale)
                env.pop("MANWIDTH", None)
                done = subprocess.run(["man", "--warnings", "-l", self.path(page)], capture_output=True,
                                      env=env, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr.decode(), "")
                text = done.stdout.decode()
                self.assertIn(heading, text)
                self.assertIn("Tabelko " + VERSION, text)
                self.assertNotIn("@", text, "every configured place filled")

    def complete(self, words, with_bash_completion):
        """The candidates that bash's completion of tabelko offers for
        |words|, the last being the word completed."""
        script = ""
        if with_bash_completion:
            script += "source /usr/share/bash-completion/bash_completion\n"
        script += 'source "$1"\nshift\nCOMP_WORDS=("$@")\nCOMP_CWORD=$(($# - 1))\n'
        script += 'complete -p tabelko >/dev/null || exit 3\n_tabelko\nprintf "%s\\n" "${COMPREPLY[@]}"\n'
        done = subprocess.run(["bash", "-c", script, "bash", self.path("share/bash-completion/completions/tabelko")]
                              + words, capture_output=True, text=True, cwd=self.folder)
        self.assertEqual(done.returncode, 0, done.stderr)
        return sorted(line for line in done.stdout.splitlines() if line)

    def test_the_bash_completion_completes_options_then_files(self):
        need("bash", "bash")
        self.folder = tempfile.mkdtemp(dir=self.root)
        for name in ("sales.txt", "-odd.txt"):
            open(os.path.join(self.folder, name), "w").close()
        os.mkdir(os.path.join(self.folder, "out"))
        modes = [False]
        if os.path.exists("/usr/share/bash-completion/bash_completion"):
            modes.append(True)
        for with_bash_completion in modes:
            with self.subTest(with_bash_completion=with_bash_completion):
                self.assertEqual(self.complete(["tabelko", "--he"], with_bash_completion), ["--help"])
                self.assertEqual(self.complete(["tabelko", "--"], with_bash_completion),
                                 ["--", "--help", "--open", "--output-dir", "--version"])
                self.assertEqual(self.complete(["tabelko", "sa"], with_bash_completion), ["sales.txt"])
                self.assertEqual(self.complete(["tabelko", "--", "-o"], with_bash_completion), ["-odd.txt"])
                # Several files, and a folder after -o.
                self.assertEqual(self.complete(["tabelko", "sales.txt", "sa"], with_bash_completion), ["sales.txt"])
                self.assertEqual(self.complete(["tabelko", "-o", "o"], with_bash_completion), ["out"])
                self.assertEqual(self.complete(["tabelko", "sales.txt", "--op"], with_bash_completion), ["--open"])

if __name__ == "__main__":
    BUILD, SOURCE, VERSION = (os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]), sys.argv[3])
    del sys.argv[1:4]
    unittest.main()
