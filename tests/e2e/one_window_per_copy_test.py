#!/usr/bin/python3
"""One window per launcher copy, in the real window under a display and a session bus.

A second start of the same portable copy brings the running window to the
front (a stand-in game had taken the focus from it), ends with status 0, opens
no window and adds nothing to the first launcher's log. A portable copy in
another folder opens a window of its own, and so does a second start that
finds no session bus. No game site runs: the update check fails at once.
Needs an X display and a session bus (the test command provides both).
"""

import argparse
import os
import shutil
import subprocess
import tempfile

import pyatspi

from launcher_window_test import (close_and_expect_exit, fail, portable_copy, start_window, stop_all, wait_for,
                                  walk)

COMPLETE_LINE = "=== Launcher Initialization Complete ==="


def read_log(folder):
    try:
        with open(os.path.join(folder, "launcher.log"), "rb") as log:
            return log.read()
    except FileNotFoundError:
        return b""


def window_is_active(app):
    for node in walk(app):
        try:
            if node.getRoleName() == "frame" and node.getState().contains(pyatspi.STATE_ACTIVE):
                return True
        except Exception:
            continue
    return False


def visible_windows(pid):
    """The ids of the launcher windows that process pid shows on the display. xdotool matches any
    one of its conditions unless told --all."""
    result = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                             "--name", "^Velmor Launcher$"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.stdout.split()


def start_and_settle(launcher, environment, cwd, processes, game_folder):
    """Starts a launcher whose start-up writes to game_folder's log and waits for that start-up to end."""
    window, app = start_window(launcher, environment, cwd, processes)
    wait_for("the launcher's start-up to complete", lambda: COMPLETE_LINE.encode() in read_log(game_folder))
    wait_for("the launcher's window on the display", lambda: visible_windows(window.pid))
    return window, app


def one_window_per_copy(args):
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    launcher_folder, launcher = portable_copy(args, work)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), GTK_A11Y="atspi")
    processes = []
    try:
        first, first_app = start_and_settle(launcher, environment, work, processes, launcher_folder)

        # The game in front: the launcher's window is no longer the active one.
        processes.append(subprocess.Popen([args.stand_in_game, "120"], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        wait_for("the stand-in game to take the focus", lambda: not window_is_active(first_app))

        log_before = read_log(launcher_folder)
        second = subprocess.Popen([launcher], env=environment, cwd=work, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        processes.append(second)
        try:
            status = second.wait(timeout=60)
        except subprocess.TimeoutExpired:
            fail("a second start of the same copy still runs after 60 s")
        if status != 0:
            fail(f"a second start of the same copy ended with status {status}")
        wait_for("the first launcher's window to come to the front", lambda: window_is_active(first_app))
        if len(visible_windows(first.pid)) != 1:
            fail(f"the first launcher shows {len(visible_windows(first.pid))} windows")
        log_after = read_log(launcher_folder)
        if log_after != log_before:
            fail("the first launcher's log gained lines: " + log_after[len(log_before):].decode("utf-8", "replace"))
        print("PASS: a second start of the same copy brought its window to the front and ended with status 0")

        # A portable copy in another folder keeps a window of its own.
        other_folder = os.path.join(work, "other copy")
        os.makedirs(other_folder)
        other_launcher = os.path.join(other_folder, "velmor-launcher")
        shutil.copy2(launcher, other_launcher)
        shutil.copy2(os.path.join(launcher_folder, "portable.txt"), other_folder)
        other, other_app = start_and_settle(other_launcher, environment, work, processes, other_folder)
        close_and_expect_exit(other_app, other, "its start-up")
        print("PASS: a copy in another folder opened a window of its own")

        # Without a session bus nothing tells the starts apart: each has its window.
        no_bus = dict(environment, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no bus here"))
        third = subprocess.Popen([launcher], env=no_bus, cwd=work, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        processes.append(third)
        wait_for("a window of the start without a session bus", lambda: visible_windows(third.pid))
        if third.poll() is not None or len(visible_windows(first.pid)) != 1:
            fail("the start without a session bus did not run beside the first launcher")
        print("PASS: a start without a session bus opened a second window")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--stand-in-game", required=True, help="a plain window that takes the focus")
    args = parser.parse_args()
    # One accessibility bus for the whole run: the registry keeps its connection.
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        one_window_per_copy(args)
    finally:
        stop_all([bus])


if __name__ == "__main__":
    main()
