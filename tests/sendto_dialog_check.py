#!/usr/bin/env python3
"""The confirmation dialog of the Send To setup in a real graphical session:
Xvfb, zenity, xdotool and ImageMagick's import.  Run by hand, not by CTest:
it needs those packages and a few seconds per answer.

Usage: sendto_dialog_check.py PATH-TO-TABELKO [SCREENSHOT.png]

Takes a screenshot of the registration question with Alt held (so the
mnemonics show), then answers each question with a key or by closing the
window and checks what became of the shortcut.
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                            pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as r:
        display = ":" + r.readline().strip()
    return xvfb, display


def close_window(display, window):
    """Sends WM_DELETE_WINDOW, as a title bar's close button does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def ask(binary, env, answer, screenshot=None):
    """Starts the program, waits for its dialog, answers it and returns the
    program's exit status."""
    program = subprocess.Popen([binary], env=env, stdin=subprocess.DEVNULL)
    found = subprocess.run(["xdotool", "search", "--sync", "--name", "確認"], env=env, capture_output=True,
                           text=True, timeout=TIMEOUT)
    window = int(found.stdout.split()[0])
    time.sleep(1)  # let the dialog draw itself
    if screenshot:
        subprocess.run(["xdotool", "keydown", "alt"], env=env, check=True)
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", screenshot], env=env, check=True)
        subprocess.run(["xdotool", "keyup", "alt"], env=env, check=True)
    if answer == "close":
        close_window(env["DISPLAY"], window)
    else:
        subprocess.run(["xdotool", "key", answer], env=env, check=True)
    return program.wait(timeout=TIMEOUT)


def main():
    binary = os.path.realpath(sys.argv[1])
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    home = tempfile.mkdtemp(prefix="tabelko-dialog-")
    link = os.path.join(home, ".local/share/nautilus/scripts/Tabelko")
    xvfb, display = start_xvfb()
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "HOME": home, "DISPLAY": display}
    # (answer, whether the shortcut is there afterwards)
    steps = [("Escape", False), ("close", False), ("alt+n", False), ("Return", True), ("Escape", True), ("close", True), ("alt+n", True), ("alt+y", False),
             ("alt+y", True), ("Return", False)]
    passed = failed = 0
    try:
        for i, (answer, present_after) in enumerate(steps):
            present_before = os.path.lexists(link)
            status = ask(binary, env, answer, screenshot if i == 0 else None)
            ok = status == 0 and os.path.lexists(link) == present_after
            if present_after:
                ok = ok and os.path.realpath(link) == binary
            question = "removal" if present_before else "registration"
            print("%s %s question answered with %s: shortcut %s" %
                  ("ok  " if ok else "FAIL", question, answer, "present" if os.path.lexists(link) else "absent"))
            passed, failed = passed + ok, failed + (not ok)
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(home)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
