#!/usr/bin/env python3
"""The README's quick start, as a newcomer follows it: the commands of its
`sh` blocks, exactly as written and in their order, in a fresh clone of the
repository's HEAD with a home folder of its own.  After the build the
example's outputs are there and the program speaks the user's language;
after the install to ~/.local the installed program runs; after the README's
uninstall line no file of the install is left.

The commands come from README.md itself, so that it cannot drift from what
works.  A compiler cache in use (CMAKE_CXX_COMPILER_LAUNCHER=ccache) is kept,
with the clone as its base folder, so that the clone's build reuses what the
repository's own release build compiled.

Usage: quickstart_test.py SOURCE-DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SECTION = "## Quick start"


def fail(message):
    sys.exit("quickstart_test: " + message)


def quick_start_commands(readme):
    """The lines of the `sh` blocks of the README's quick start section, in order."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    start = text.find("\n" + SECTION)
    if start < 0:
        fail("README.md has no section '%s'" % SECTION)
    end = text.find("\n## ", start + 1)
    section = text[start:end if end > 0 else len(text)]
    commands = []
    for block in re.findall(r"^```sh\n(.*?)^```", section, re.S | re.M):
        commands += [line for line in block.splitlines() if line.strip() and not line.lstrip().startswith("#")]
    return commands


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kwargs)


def fresh_clone(source, into):
    """A clone of |source| with its HEAD checked out (a branch or not)."""
    for args in (["git", "clone", "--quiet", source, into],
                 ["git", "-C", into, "fetch", "--quiet", source, "HEAD"],
                 ["git", "-C", into, "checkout", "--quiet", "--detach", "FETCH_HEAD"]):
        done = run(args)
        if done.returncode != 0:
            fail("%s failed:\n%s" % (" ".join(args), done.stderr))


def user_environment(home, clone):
    """The environment of a user whose home is |home|: no display (nothing
    is opened), the caller's locale (which the compiler cache counts) and
    compiler cache."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY") and not key.startswith("XDG_")}
    env["HOME"] = home
    if "ccache" in env.get("CMAKE_CXX_COMPILER_LAUNCHER", ""):
        if "CCACHE_DIR" not in env:
            found = run(["ccache", "--get-config", "cache_dir"])
            if found.returncode == 0 and found.stdout.strip():
                env["CCACHE_DIR"] = found.stdout.strip()
        env["CCACHE_BASEDIR"] = clone
    return env


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, name), folder) for d, _, names in os.walk(folder) for name in names)


def in_english(env):
    english = {key: value for key, value in env.items() if key not in ("LANGUAGE", "LC_ALL", "LC_MESSAGES")}
    english["LANG"] = "en_US.UTF-8"
    return english


def check_after(command, clone, home, env):
    """What |command| of the quick start must have left behind; the programs
    it built or installed must speak English in an English locale."""
    env = in_english(env)
    if command.startswith("scripts/run-example.sh"):
        for output in ("sample.HTM", "sample.xlsx", "sample.docx"):
            if not os.path.getsize(os.path.join(clone, "build/example", output)):
                fail("the example wrote an empty " + output)
        version = run([os.path.join(clone, "build/release/tabelko"), "--version"], env=env)
        if not version.stdout.startswith("Tabelko version "):
            fail("the example's program does not speak English in an English locale: %r" % version.stdout)
        return "example"
    if command.startswith("cmake --install"):
        program = os.path.join(home, ".local/bin/tabelko")
        version = run([program, "--version"], env=env)
        if version.returncode != 0 or not version.stdout.startswith("Tabelko version "):
            fail("the installed program does not run in English: %r" % (version,))
        for path in ("share/man/man1/tabelko.1", "share/locale/en/LC_MESSAGES/tabelko.mo",
                     "share/applications/tabelko.desktop", "share/doc/tabelko/copyright"):
            if not os.path.isfile(os.path.join(home, ".local", path)):
                fail("the install left out ~/.local/" + path)
        return "install"
    if "install_manifest.txt" in command:
        left = files_under(os.path.join(home, ".local"))
        if left:
            fail("after the uninstall line these files remain in ~/.local: %s" % left)
        return "uninstall"
    return None


def main():
    source = os.path.realpath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="tabelko-quickstart-")
    try:
        clone = os.path.join(scratch, "tabelko")
        home = os.path.join(scratch, "home")
        os.mkdir(home)
        fresh_clone(source, clone)
        commands = quick_start_commands(os.path.join(clone, "README.md"))
        env = user_environment(home, clone)
        steps = []
        for command in commands:
            began = time.monotonic()
            done = run(["bash", "-c", command], cwd=clone, env=env)
            took = time.monotonic() - began
            print("%6.1f s  %s" % (took, command))
            if done.returncode != 0:
                fail("'%s' ended with status %d:\n%s%s" % (command, done.returncode, done.stdout[-3000:],
                                                            done.stderr[-3000:]))
            steps.append(check_after(command, clone, home, env))
        if [step for step in steps if step] != ["example", "install", "uninstall"]:
            fail("the quick start should build the example, install it and take the install away; it runs %s"
                 % commands)
        print("ok: the README's quick start, %d commands in a fresh clone" % len(commands))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
