#!/usr/bin/env python3
"""The Debian package made from a build (`cpack -G DEB`): lintian finds no
error and no warning, it holds what the install rules install (the
copyright file and the desktop entry as they are in the source), and, when
this runs as root (as CI does), `apt-get install ./tabelko_*.deb` makes
`tabelko --version`, `man tabelko` and the desktop entry work, and
`apt-get remove tabelko` takes every file away again.

Usage: package_test.py BUILD-DIR VERSION
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = VERSION = None
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=900"]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


def need(program, package):
    if not shutil.which(program):
        raise AssertionError("%s is missing: install %s (scripts/setup.sh --tests)" % (program, package))


def package_files(deb):
    """The files (not folders) that |deb| holds, as absolute paths."""
    listing = run(["dpkg-deb", "-c", deb])
    assert listing.returncode == 0, listing.stderr
    files = set()
    for line in listing.stdout.splitlines():
        fields = line.split(None, 5)
        if not fields[0].startswith("d"):
            files.add(fields[5].split(" -> ")[0].lstrip("."))
    return files


def installed(name):
    return run(["dpkg-query", "-W", "-f=${Status}", name]).stdout.endswith(" installed")


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        need("cpack", "cmake")
        for old in glob.glob(os.path.join(BUILD, "tabelko_*.deb")):
            os.unlink(old)
        made = run(["cpack", "-G", "DEB"], cwd=BUILD)
        assert made.returncode == 0, made.stdout + made.stderr
        cls.deb = os.path.join(BUILD, "tabelko_%s_amd64.deb" % VERSION)
        assert os.path.exists(cls.deb), "no %s:\n%s" % (cls.deb, made.stdout)

    def test_lintian_finds_no_error_and_no_warning(self):
        need("lintian", "lintian")
        done = run(["lintian", "--fail-on", "error,warning", self.deb])
        tags = [line for line in done.stdout.splitlines() if line[:2] in ("E:", "W:")]
        self.assertEqual((done.returncode, tags), (0, []), done.stdout + done.stderr)

    def test_the_control_fields(self):
        fields = {}
        for line in run(["dpkg-deb", "-f", self.deb]).stdout.splitlines():
            if ": " in line and not line.startswith(" "):
                key, value = line.split(": ", 1)
                fields[key] = value
        self.assertEqual(fields["Package"], "tabelko")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Recommends"], "zenity, xdg-utils")
        depends = fields["Depends"]
        for library in ("libc6", "libstdc++6", "libxlsxwriter", "libexpat1"):
            self.assertIn(library, depends)
        # The saved files are checked without libxml2 or libzip: only the tests use them.
        self.assertNotIn("libxml2", depends)
        self.assertNotIn("libzip", depends)
        self.assertRegex(fields["Maintainer"], r"^[^<>]+ <[^<>@]+@[^<>@]+>$")
        self.assertTrue(fields["Description"])

    def test_it_holds_what_the_install_rules_install(self):
        root = tempfile.mkdtemp(prefix="tabelko-deb-")
        try:
            done = run(["cmake", "--install", BUILD, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=root))
            self.assertEqual(done.returncode, 0, done.stderr)
            expected = set()
            for folder, _, files in os.walk(root):
                for name in files:
                    expected.add("/" + os.path.relpath(os.path.join(folder, name), root))
        finally:
            shutil.rmtree(root)
        # Debian's layout: manual pages compressed, zsh's vendor folder, a changelog.
        debian = {path + ".gz" if path.startswith("/usr/share/man/") else path for path in expected}
        debian = {path.replace("/zsh/site-functions/", "/zsh/vendor-completions/") for path in debian}
        debian.add("/usr/share/doc/tabelko/changelog.gz")
        self.assertEqual(package_files(self.deb), debian)

    def test_the_licence_and_the_desktop_entry_are_the_sources(self):
        """The copyright file (machine-readable, the MIT licence) and a desktop
        entry that claims no file type, as tests/install_test.py checks them
        in the source, byte for byte."""
        for packaged, source in (("usr/share/doc/tabelko/copyright", "packaging/copyright"),
                                 ("usr/share/applications/tabelko.desktop", "packaging/tabelko.desktop")):
            with self.subTest(packaged):
                tar = subprocess.run(["sh", "-c", 'dpkg-deb --fsys-tarfile "$1" | tar -xOf - "./$2"', "sh", self.deb,
                                      packaged], capture_output=True, stdin=subprocess.DEVNULL)
                self.assertEqual(tar.returncode, 0, tar.stderr)
                with open(os.path.join(SOURCE, source), "rb") as f:
                    self.assertEqual(tar.stdout, f.read())
                if packaged.endswith("copyright"):
                    self.assertTrue(tar.stdout.startswith(
                        b"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
                    self.assertIn(b"\nLicense: Expat\n", tar.stdout)
                else:
                    self.assertNotIn(b"MimeType", tar.stdout)

    def test_apt_installs_it_and_removes_every_file(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root; CI runs the suite as root")
        if installed("tabelko"):
            self.skipTest("a tabelko package is installed on this machine already: it is left alone")
        files = package_files(self.deb)
        done = run(APT + ["install", self.deb])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        try:
            version = run(["tabelko", "--version"])
            self.assertEqual(version.returncode, 0, version)
            self.assertIn(VERSION, version.stdout)
            self.assertEqual(shutil.which("tabelko"), "/usr/bin/tabelko")
            self.assertTrue(os.path.exists("/usr/share/applications/tabelko.desktop"))
            self.check_manual_page()
        finally:
            done = run(APT + ["remove", "tabelko"])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertFalse(installed("tabelko"))
        self.assertEqual([path for path in files if os.path.lexists(path)], [])
        self.assertFalse(os.path.exists("/usr/share/doc/tabelko"))

    def check_manual_page(self):
        excluded = run(["sh", "-c", "cat /etc/dpkg/dpkg.cfg.d/* 2>/dev/null"]).stdout
        if "path-exclude=/usr/share/man/" in excluded or "path-exclude /usr/share/man/" in excluded:
            print("manual page not checked: this system's dpkg leaves out /usr/share/man", file=sys.stderr)
            return
        need("man", "man-db")
        for locale, page in (("C.UTF-8", "/usr/share/man/man1/tabelko.1.gz"),
                             ("ja_JP.UTF-8", "/usr/share/man/ja/man1/tabelko.1.gz")):
            env = dict(os.environ, LC_ALL=locale, LANG=locale, LANGUAGE="")
            found = run(["man", "-w", "tabelko"], env=env)
            self.assertEqual(found.stdout.strip(), page, locale)
            shown = run(["man", "tabelko"], env=env)
            self.assertEqual(shown.returncode, 0, shown.stderr)
            self.assertIn("tabelko", shown.stdout)


if __name__ == "__main__":
    BUILD, VERSION = os.path.realpath(sys.argv[1]), sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
