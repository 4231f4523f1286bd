#!/usr/bin/python3
"""Runs the launcher as the Debian package installs it.

The package is unpacked into a scratch root (no portable.txt beside the
executable) and started with a scratch HOME and no XDG settings, against the
local game site. The client must land in the player's data folder, nothing may
be written beside the executable, and PLAY must start the private Java runtime
found in the data folder, in that folder. Needs an X display and a session bus.
"""

import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
# The window test's helpers: the accessibility walk, waiting, the stand-in Java.
from launcher_window_test import (  # noqa: E402
    fail, find_text, install_stand_in_java, play_and_expect_client, port_is_free, start_window, stop_all, wait_for)


def snapshot(folder):
    """Every entry under folder with its kind, size and modification time."""
    entries = {}
    for parent, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(parent, name)
            status = os.lstat(path)
            entries[os.path.relpath(path, folder)] = (stat.S_IFMT(status.st_mode), status.st_size, status.st_mtime_ns)
    return entries


def installed_environment(home):
    environment = {name: value for name, value in os.environ.items() if not name.startswith("XDG_")}
    # The session's runtime folder holds its buses; the player's folders all default inside HOME.
    if "XDG_RUNTIME_DIR" in os.environ:
        environment["XDG_RUNTIME_DIR"] = os.environ["XDG_RUNTIME_DIR"]
    environment.update(HOME=home, GTK_A11Y="atspi")
    return environment


def play_installed_copy(args, work):
    root, home, start_folder = (os.path.join(work, name) for name in ("root", "home", "start folder"))
    os.makedirs(home)
    os.makedirs(start_folder)
    subprocess.run(["dpkg-deb", "--extract", args.deb, root], check=True)
    launcher = os.path.join(root, "usr", "bin", "velmor-launcher")
    if os.path.exists(os.path.join(os.path.dirname(launcher), "portable.txt")):
        fail("the package puts portable.txt beside the executable")
    installed_files = snapshot(root)
    game_folder = os.path.join(home, ".local", "share", "VelmorLauncher")
    java_record = os.path.join(work, "java-started.txt")

    processes = [subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    try:
        site = subprocess.Popen([args.site, "--http-port", str(args.site_port), "--https-port", "0"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(site)
        wait_for("the local game site", lambda: not port_is_free(args.site_port), timeout=20)

        _, app = start_window(launcher, installed_environment(home), start_folder, processes)
        wait_for('"Update complete - Ready to play!"', lambda: find_text(app, "Update complete - Ready to play!"))

        if not os.path.isdir(game_folder):
            fail(f"the update finished without creating the game folder {game_folder}")
        if stat.S_IMODE(os.stat(game_folder).st_mode) != 0o700:
            fail(f"the game folder was created with mode {oct(stat.S_IMODE(os.stat(game_folder).st_mode))}, expected 0o700")
        with open(args.demo_client, "rb") as served, open(os.path.join(game_folder, "client.jar"), "rb") as stored:
            if hashlib.sha256(served.read()).digest() != hashlib.sha256(stored.read()).digest():
                fail("the client.jar in the game folder differs from the one the site serves")
        for name in ("manifest.json", "launcher.log"):
            if not os.path.isfile(os.path.join(game_folder, name)):
                fail(f"{name} is not in the game folder {game_folder}")

        # Java discovery runs at each launch, so a runtime placed now is the one PLAY starts.
        install_stand_in_java(game_folder, java_record)
        play_and_expect_client(app, java_record, game_folder)
    finally:
        stop_all(processes)

    if snapshot(root) != installed_files:
        changed = sorted(set(snapshot(root).items()) ^ set(installed_files.items()))
        fail(f"the launcher wrote beside its installed files: {changed}")
    if os.listdir(start_folder):
        fail(f"the launcher wrote into the folder it was started from: {os.listdir(start_folder)}")
    print("PASS: the installed copy keeps its client in the data folder and starts its Java from there")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--demo-client", required=True)
    parser.add_argument("--site-port", type=int, required=True)
    args = parser.parse_args()
    if not port_is_free(args.site_port):
        fail(f"port {args.site_port} is taken; stop the local game site before running this test")

    work = tempfile.mkdtemp(prefix="velmor installed ")
    try:
        play_installed_copy(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
