#!/usr/bin/python3
"""The real window on screens of several sizes, each an Xvfb screen of its own.

On a screen smaller than the page the window is the largest 16:9 size that
fits, centred, and the page is zoomed out with it, so that PLAY is on the
screen; on a larger screen the window keeps the page's 1280 x 720. A scale of 2
(GDK_SCALE) doubles the window in the screen's pixels. No game site runs: the
update check fails at once. Needs a session bus with an accessibility bus (the
test command provides both); the screens are the test's own.
"""

import argparse
import os
import shutil
import subprocess
import tempfile

import pyatspi

from launcher_window_test import (close_and_expect_exit, fail, find, portable_copy, start_window, stop_all,
                                  wait_for)

# screen, GDK scale, the window expected on it (left, top, width, height in the screen's pixels)
CASES = [
    ("1600x900", 1, (160, 90, 1280, 720)),
    ("1024x600", 1, (0, 12, 1024, 576)),
    ("2048x1200", 2, (0, 24, 2048, 1152)),
]


def start_screen(size, processes):
    """A private Xvfb screen of size: its display name."""
    read_end, write_end = os.pipe()
    processes.append(subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24",
                                       "-nolisten", "tcp"], pass_fds=(write_end,),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    os.close(write_end)
    with os.fdopen(read_end) as announced:
        number = announced.readline().strip()
    if not number:
        fail(f"Xvfb did not start a {size} screen")
    return ":" + number


def window_geometry(display, pid):
    """The launcher window's (left, top, width, height) on display, or None while it is not shown."""
    environment = dict(os.environ, DISPLAY=display)
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                            "--name", "^Velmor Launcher$"], env=environment,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
    if len(found) != 1:
        return None
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=environment,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    values = dict(line.split("=", 1) for line in shell.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def window_on(screen, scale, expected, args, work, screenshot):
    processes = []
    try:
        display = start_screen(screen, processes)
        launcher_folder, launcher = portable_copy(args, os.path.join(work, f"{screen} at {scale}"))
        environment = dict(os.environ, DISPLAY=display, GDK_SCALE=str(scale), GTK_A11Y="atspi",
                           XDG_CONFIG_HOME=os.path.join(work, "config"))
        window, app = start_window(launcher, environment, work, processes)
        play = wait_for("the PLAY button", lambda: find(app, "push button", "PLAY"))
        geometry = wait_for("the window on the screen", lambda: window_geometry(display, window.pid))
        # The size is asked for before the window maps; a wrong one would show at once.
        if geometry != expected:
            fail(f"on {screen} at scale {scale} the window is {geometry}, expected {expected}")
        # The accessibility tree measures in GTK's own pixels, the screen's divided by the scale.
        screen_width, screen_height = (int(side) // scale for side in screen.split("x"))
        x, y, width, height = (lambda e: (e.x, e.y, e.width, e.height))(play.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
        if not (width > 0 and height > 0 and x >= 0 and y >= 0 and x + width <= screen_width
                and y + height <= screen_height):
            fail(f"on {screen} at scale {scale} PLAY lies at {(x, y, width, height)}, "
                 f"outside the {screen_width}x{screen_height} screen")
        if screenshot:
            subprocess.run(["import", "-display", display, "-window", "root", screenshot], check=True)
        close_and_expect_exit(app, window, "its start-up")
        print(f"PASS: on {screen} at scale {scale} the window is {geometry} and PLAY is on the screen")
    finally:
        stop_all(processes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--screenshot", help="where the small screen's picture goes")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    # One accessibility bus for the whole run: the registry keeps its connection.
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for screen, scale, expected in CASES:
            window_on(screen, scale, expected, args, work, args.screenshot if screen == "1024x600" else None)
    finally:
        stop_all([bus])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
