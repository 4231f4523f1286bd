#!/usr/bin/python3
"""One window per launcher copy, in the real window under a display and a session bus.

A second start of the same portable copy brings the running window to the
front (a stand-in game had taken the focus from it), ends with status 0, opens
no window and adds nothing to the first launcher's log. A portable copy in
another folder opens a window of its own, and so does a second start that
finds no session bus. A start whose copy's name is held by a launcher that
does not answer (stopped with SIGSTOP), or by a process that is no launcher,
opens a working window of its own and says why in the log. No game site runs:
the update check fails at once.
Needs an X display and a session bus (the test command provides both).
"""

import argparse
import os
import shutil
import signal
import subprocess
import tempfile

import pyatspi

from launcher_window_test import (close_and_expect_exit, fail, launcher_application, portable_copy, start_window,
                                  stop_all, wait_for, walk, with_accessibility_bus)

COMPLETE_LINE = "=== Launcher Initialization Complete ==="
OWN_WINDOW_NOTE = b"; this start opens a window of its own"

# Owns a name on the session bus and answers nothing, as a program that is no launcher would.
NAME_SQUATTER = """
import sys
from gi.repository import Gio, GLib
loop = GLib.MainLoop()
Gio.bus_own_name(Gio.BusType.SESSION, sys.argv[1], Gio.BusNameOwnerFlags.NONE, None,
                 lambda *_: print("owned", flush=True), lambda *_: loop.quit())
loop.run()
"""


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


def copy_bus_name(pid):
    """The name that launcher process pid holds on the session bus for its copy."""
    def bus_call(method, *arguments):
        return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                               "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus." + method, *arguments],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    names = [name.strip(" '") for name in bus_call("ListNames").strip("()[],\n").split(",")]
    for name in names:
        owner = bus_call("GetConnectionUnixProcessID", name).strip() if name.startswith("com.velmor.launcher.copy_") else ""
        if owner == f"(uint32 {pid},)":
            return name
    fail(f"launcher process {pid} holds no copy's name on the session bus")


def own_window_despite_the_holder(launcher, environment, cwd, processes, game_folder, before_closing=None):
    """Starts the copy while its name is held by something that does not answer: the start opens a
    working window of its own, whose page runs its start-up, and the log says why. Closes it after
    before_closing() has run."""
    log_before = read_log(game_folder)
    start = subprocess.Popen([launcher], env=environment, cwd=cwd, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    processes.append(start)
    new_lines = lambda: read_log(game_folder)[len(log_before):]
    wait_for("the start's page to complete its start-up", lambda: COMPLETE_LINE.encode() in new_lines())
    wait_for("the start's window on the display", lambda: visible_windows(start.pid))
    notes = [line for line in new_lines().splitlines() if line.endswith(OWN_WINDOW_NOTE)]
    if len(notes) != 1:
        fail("the log does not say once why the start opened its own window: " + new_lines().decode("utf-8", "replace"))
    if before_closing:
        before_closing()
    close_and_expect_exit(wait_for("the start in the accessibility tree", lambda: launcher_application(start.pid)),
                          start, "its start-up")
    return notes[0].decode("utf-8", "replace")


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
        other_folder, other_launcher = portable_copy(args, work, "other copy")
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

        # The first launcher stopped: no answer comes, and the start runs beside it. The
        # accessibility tree is walked only once the first runs again, as every question
        # to a stopped program waits for its time-out.
        bus_name = copy_bus_name(first.pid)
        first.send_signal(signal.SIGSTOP)
        try:
            note = own_window_despite_the_holder(launcher, environment, work, processes, launcher_folder,
                                                 before_closing=lambda: first.send_signal(signal.SIGCONT))
        finally:
            first.send_signal(signal.SIGCONT)
        reason = (f"The launcher holding this copy's name on the session bus (process {first.pid}) did not answer"
                  " within 3 s (Timeout was reached)")
        if reason not in note:
            fail("the log gives another reason: " + note)
        print("PASS: with the first launcher stopped, a start opened a working window of its own and logged why")

        # A program that merely owns the copy's name, and is no launcher.
        close_and_expect_exit(first_app, first, "its start-up")
        squatter = subprocess.Popen(["/usr/bin/python3", "-c", NAME_SQUATTER, bus_name], env=environment,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        processes.append(squatter)
        if squatter.stdout.readline().strip() != "owned":
            fail("the stand-in program could not own " + bus_name)
        note = own_window_despite_the_holder(launcher, environment, work, processes, launcher_folder)
        if f"(process {squatter.pid}) did not answer within 3 s (" not in note:
            fail("the log gives another reason: " + note)
        print("PASS: with the copy's name held by a program that is no launcher, a start opened its own window")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--stand-in-game", required=True, help="a plain window that takes the focus")
    with_accessibility_bus(one_window_per_copy, parser.parse_args())


if __name__ == "__main__":
    main()
