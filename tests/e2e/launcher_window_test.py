#!/usr/bin/python3
"""Drives the real launcher window like a player, through the accessibility tree.

The launcher is copied into a fresh folder, marked portable, with a stand-in Java that
records how it was started, the local game site serves the demo client, and
the test waits for the update to finish before pressing PLAY by its name.
Needs an X display and a session bus (the test command provides both).
"""

import argparse
import hashlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import pyatspi

SITE_PORT = 47800  # the port of the launcher's built-in site address; --site-port follows the build's setting


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, predicate, timeout=60.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.25)
    fail("timed out waiting for " + what)


def port_is_free(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) != 0


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def launcher_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return node.name or ""


def find(app, role, name):
    for node in walk(app):
        try:
            if node.getRoleName() == role and (node.name == name or text_of(node).strip() == name):
                return node
        except Exception:
            continue
    return None


def find_text(app, wanted):
    for node in walk(app):
        try:
            if text_of(node).strip() == wanted:
                return node
        except Exception:
            continue
    return None


def stop_all(processes):
    for process in reversed(processes):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def start_window(launcher, environment, cwd, processes, stderr=subprocess.DEVNULL):
    """Starts the launcher, adds it to processes and gives its window's node in the accessibility tree."""
    window = subprocess.Popen([launcher], env=environment, cwd=cwd, stdout=subprocess.DEVNULL, stderr=stderr)
    processes.append(window)
    app = wait_for("the launcher in the accessibility tree", lambda: launcher_application(window.pid))
    return window, app


def close_and_expect_exit(app, window, during, errors_path=None):
    """Presses Close and expects the launcher to end with status 0 within 5 s; `during` names what
    was running. The launcher's standard error, kept at errors_path, is shown on a bad status."""
    wait_for("the Close button", lambda: find(app, "push button", "Close")).queryAction().doAction(0)
    try:
        status = window.wait(timeout=5)
    except subprocess.TimeoutExpired:
        fail(f"the launcher still runs 5 s after its window was closed during {during}")
    if status != 0:
        if errors_path:
            with open(errors_path) as errors:
                sys.stderr.write(errors.read())
        fail(f"the launcher ended with status {status}")


def start_site(args, processes, download_mode=None):
    """Serves the local game site on the launcher's site port, with every client download in
    download_mode when one is given, and adds it to processes."""
    command = [args.site, "--http-port", str(SITE_PORT), "--https-port", "0"]
    if download_mode:
        command += ["--download-mode", download_mode]
    processes.append(subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_for("the local game site", lambda: not port_is_free(SITE_PORT), timeout=20)


def start_expecting_a_failed_check(launcher, environment, cwd, processes):
    """Starts the launcher with nothing on the site's port and waits for the failed check's status."""
    window, app = start_window(launcher, environment, cwd, processes)
    wait_for('"Update check failed - Ready to play anyway"',
             lambda: find_text(app, "Update check failed - Ready to play anyway"))
    return window, app


def install_stand_in_java(folder, record):
    """A private Java runtime in folder/jre/bin that writes its working folder and arguments to record."""
    path = os.path.join(folder, "jre", "bin", "java")
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as script:
        script.write("#!/bin/sh\n")
        script.write(f"{{ pwd; printf '%s\\n' \"$@\"; }} > '{record}.part' && mv '{record}.part' '{record}'\n")
    os.chmod(path, 0o755)


def play_and_expect_client(app, java_record, game_folder):
    """Presses PLAY once it is enabled and checks that the stand-in Java ran the game folder's client there."""
    play = wait_for("an enabled PLAY button",
                    lambda: (lambda b: b if b and b.getState().contains(pyatspi.STATE_ENABLED) else None)(
                        find(app, "push button", "PLAY")))
    play.queryAction().doAction(0)
    wait_for("the game client to start", lambda: os.path.exists(java_record), timeout=20)
    with open(java_record) as record:
        lines = record.read().splitlines()
    expected = [game_folder, "-Xmx2G", "-Xms512M", "-jar", os.path.join(game_folder, "client.jar")]
    if lines != expected:
        fail(f"the client was started with {lines}, expected {expected}")
    wait_for('"Client launched successfully"', lambda: find_text(app, "Client launched successfully"), timeout=10)


def make_portable(launcher_folder):
    """Marks the copied launcher as portable, so that it keeps the game beside itself."""
    with open(os.path.join(launcher_folder, "portable.txt"), "w") as marker:
        marker.write("portable\n")


def portable_copy(args, work, name="launcher folder"):
    """A portable copy of the launcher in a folder of its own, work/name: (that folder, the program)."""
    launcher_folder = os.path.join(work, name)
    os.makedirs(launcher_folder)
    launcher = os.path.join(launcher_folder, "velmor-launcher")
    shutil.copy2(args.launcher, launcher)
    make_portable(launcher_folder)
    return launcher_folder, launcher


def with_accessibility_bus(run, args):
    """Runs run(args) with one accessibility bus for the whole run: the registry keeps its connection."""
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        run(args)
    finally:
        stop_all([bus])


def update_then_play(args):
    """A first start downloads and verifies the client; PLAY then starts it."""
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    launcher_folder, launcher = portable_copy(args, work)
    java_record = os.path.join(work, "java-started.txt")
    install_stand_in_java(launcher_folder, java_record)

    data_home = os.path.join(work, "data")
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=data_home,
                       GTK_A11Y="atspi")
    processes = []
    try:
        start_site(args, processes)
        time.sleep(0.5)

        window, app = start_window(launcher, environment, work, processes)

        wait_for('"Update complete - Ready to play!"', lambda: find_text(app, "Update complete - Ready to play!"))
        with open(args.demo_client, "rb") as served, open(os.path.join(launcher_folder, "client.jar"), "rb") as stored:
            if hashlib.sha256(served.read()).digest() != hashlib.sha256(stored.read()).digest():
                fail("the installed client.jar differs from the one the site serves")
        with open(os.path.join(launcher_folder, "manifest.json")) as manifest:
            if json.load(manifest)["latest"]["standalone"] == "":
                fail("the local manifest names no version")

        play_and_expect_client(app, java_record, launcher_folder)
        if not os.path.exists(os.path.join(launcher_folder, "launcher.log")):
            fail("the portable launcher keeps no log beside itself")
        if os.path.exists(data_home):
            fail(f"the portable launcher wrote into the data home: {os.listdir(data_home)}")
        print("PASS: update downloaded and verified, PLAY started the client")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def close_while_checking(args):
    """The close button ends the launcher while its update check still waits on the site."""
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    launcher = os.path.join(work, "velmor-launcher")
    shutil.copy2(args.launcher, launcher)
    make_portable(work)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_DATA_HOME=os.path.join(work, "data"), GTK_A11Y="atspi")
    silent_site = socket.socket()
    silent_site.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    silent_site.bind(("127.0.0.1", SITE_PORT))
    silent_site.listen(8)  # accepts connections and never answers
    processes = []
    try:
        window, app = start_window(launcher, environment, work, processes)
        wait_for('"Checking for updates..."', lambda: find_text(app, "Checking for updates..."), timeout=20)
        close_and_expect_exit(app, window, "the update check")
        print("PASS: closing the window ended the launcher while the update check was running")
    finally:
        stop_all(processes)
        silent_site.close()
        shutil.rmtree(work, ignore_errors=True)


def new_files(folder):
    return sorted(name for name in os.listdir(folder) if ".new-" in name)


def close_during_stalled_download(args):
    """The close button ends the launcher at once during a download whose body has stalled; the
    half-received client is kept for the next start, and no new file of a write is left. Under the
    asan preset this also shows that no background work touches what closing freed."""
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    launcher_folder, launcher = portable_copy(args, work)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), GTK_A11Y="atspi")
    errors_path = os.path.join(work, "launcher.err")
    processes = []
    try:
        start_site(args, processes, "stalled-body")
        with open(errors_path, "w") as errors:
            window, app = start_window(launcher, environment, work, processes, stderr=errors)
        # Half the client arrives, then the body holds still.
        half = os.path.getsize(args.demo_client) // 2
        partial = os.path.join(launcher_folder, "client.jar.partial")
        wait_for("half the client in the partial download beside the launcher",
                 lambda: os.path.exists(partial) and os.path.getsize(partial) >= half, timeout=30)
        close_and_expect_exit(app, window, "a stalled download", errors_path)
        if new_files(launcher_folder) or os.path.exists(os.path.join(launcher_folder, "client.jar")):
            fail(f"the interrupted download left files behind: {sorted(os.listdir(launcher_folder))}")
        with open(args.demo_client, "rb") as client, open(partial, "rb") as kept:
            if kept.read() != client.read(half):
                fail("the partial download does not hold the first half of the client")
        if not os.path.exists(partial + ".json"):
            fail("the partial download has no record beside it")
        print("PASS: closing the window during a stalled download ended the launcher and kept the bytes that arrived")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def find_text_starting(app, prefix):
    for node in walk(app):
        try:
            text = text_of(node).strip()
            if text.startswith(prefix):
                return text
        except Exception:
            continue
    return None


def error_lines(log_path):
    """The messages of the log's ERROR lines, without their time stamps."""
    try:
        with open(log_path, encoding="utf-8") as log:
            return [line.split("] [ERROR] ", 1)[1] for line in log.read().splitlines() if "] [ERROR] " in line]
    except FileNotFoundError:
        return []


def failures_reach_the_log(args):
    """A failed update check and a failed download each leave an ERROR line with the full reason in
    launcher.log, while the player sees the usual status texts. The download gives up only after its
    retries (about 23 s of pauses)."""
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    launcher_folder, launcher = portable_copy(args, work)
    log_path = os.path.join(launcher_folder, "launcher.log")
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), GTK_A11Y="atspi")
    processes = []
    try:
        # Nothing listens on the site's port: the check cannot connect.
        window, app = start_expecting_a_failed_check(launcher, environment, work, processes)
        expected = f"Update check failed: Failed to fetch manifest: Failed to connect to 127.0.0.1 port {SITE_PORT}"
        wait_for("the check's reason in the log",
                 lambda: any(line.startswith(expected) for line in error_lines(log_path)), timeout=10)
        close_and_expect_exit(app, window, "a failed update check")

        # The site cuts every download off half way.
        start_site(args, processes, "break-off")
        window, app = start_window(launcher, environment, work, processes)
        status = wait_for('"Download failed: ..."', lambda: find_text_starting(app, "Download failed: "), timeout=90)
        wait_for("the download's reason in the log", lambda: status in error_lines(log_path), timeout=10)
        if "Failed to read bytes: " not in status:
            fail(f"the status does not give the download's reason: {status!r}")
        close_and_expect_exit(app, window, "a failed download")
        print("PASS: a failed check and a failed download each wrote their reason to the log")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def openssl(passphrase, text, decrypt=False):
    """The openssl tool's salted passphrase cipher text of `text`, or its plain text with `decrypt`; None on failure."""
    command = ["openssl", "enc", "-aes-256-cbc", "-md", "md5", "-a", "-A", "-pass", "pass:" + passphrase]
    result = subprocess.run(command + (["-d"] if decrypt else []), input=(text + "\n").encode() if decrypt else text.encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None


def keyring(*arguments):
    result = subprocess.run(["secret-tool", *arguments, "application", "com.velmor.launcher", "purpose", "stored-passwords"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.stdout if result.returncode == 0 else None


def old_password_moves_to_the_keyring_key(args):
    """A password stored under the built-in passphrase still plays, and the player's next change of the
    list stores it again under the key that the launcher keeps in the (private, unlocked) keyring."""
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    launcher_folder, launcher = portable_copy(args, work)
    with open(os.path.join(launcher_folder, "client.jar"), "wb") as client:
        client.write(b"PK\x05\x06" + bytes(18))
    java_record = os.path.join(work, "java-started.txt")
    install_stand_in_java(launcher_folder, java_record)
    data_folder = os.path.join(work, "config", "VelmorLauncher")
    os.makedirs(data_folder)
    characters_file = os.path.join(data_folder, "characters.json")
    old_record = {"id": "1", "username": "Aldric", "passwordHash": openssl(args.passphrase, "old pw"),
                  "quickLaunch": False, "createdAt": "2025-10-23T08:15:02.417Z"}
    with open(characters_file, "w") as stored:
        json.dump([old_record], stored, indent=2)
    with open(characters_file, "rb") as stored:
        stored_before = stored.read()

    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), GTK_A11Y="atspi")
    processes = []
    try:
        # No game site: the update check fails at once and PLAY is offered anyway.
        window, app = start_expecting_a_failed_check(launcher, environment, work, processes)
        find(app, "push button", "PLAY").queryAction().doAction(0)
        wait_for("the game client to start", lambda: os.path.exists(java_record), timeout=20)
        with open(java_record) as record:
            arguments = record.read().splitlines()
        if "-password:old pw" not in arguments:
            fail(f"the client did not get the stored password: {arguments}")
        with open(characters_file, "rb") as stored:
            if stored.read() != stored_before:
                fail("start-up or PLAY changed characters.json")

        key = keyring("lookup")
        if not key:
            fail("the launcher left no key in the keyring")
        wait_for("the Character Management link", lambda: find(app, "link", "Character Management")).queryAction().doAction(0)
        wait_for("Aldric's Quick Launch box", lambda: find(app, "check box", "Quick Launch for Aldric")).queryAction().doAction(0)

        def saved_record():
            with open(characters_file) as stored:
                record = json.load(stored)[0]
            return record if record["quickLaunch"] else None
        stored_hash = wait_for("the changed list to be saved", saved_record, timeout=20)["passwordHash"]
        if openssl(key, stored_hash, decrypt=True) != "old pw":
            fail("the saved password does not open with the keyring's key")
        if openssl(args.passphrase, stored_hash, decrypt=True) == "old pw":
            fail("the saved password still opens with the built-in passphrase")
        if keyring("search", "--all").count("label = Velmor Launcher stored passwords") != 1:
            fail("the keyring holds other than one key: " + str(keyring("search", "--all")))
        print("PASS: the old password played, then moved to the keyring's key at the next save")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def main():
    global SITE_PORT
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--demo-client", required=True)
    parser.add_argument("--site-port", type=int, default=SITE_PORT)
    parser.add_argument("--passphrase", help="the built-in passphrase of stored passwords")
    parser.add_argument("--scenario", choices=["window", "keyring"], default="window",
                        help="keyring: needs an unlocked keyring on the session bus (tests/support/private-keyring.sh)")
    args = parser.parse_args()
    SITE_PORT = args.site_port
    if not port_is_free(SITE_PORT):
        fail(f"port {SITE_PORT} is taken; stop the local game site before running this test")
    # One accessibility bus for the whole run: the registry keeps its connection.
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if args.scenario == "keyring":
            old_password_moves_to_the_keyring_key(args)
            return
        update_then_play(args)
        wait_for(f"port {SITE_PORT} to be free again", lambda: port_is_free(SITE_PORT), timeout=10)
        close_while_checking(args)
        wait_for(f"port {SITE_PORT} to be free again", lambda: port_is_free(SITE_PORT), timeout=10)
        close_during_stalled_download(args)
        wait_for(f"port {SITE_PORT} to be free again", lambda: port_is_free(SITE_PORT), timeout=10)
        failures_reach_the_log(args)
    finally:
        stop_all([bus])


if __name__ == "__main__":
    main()
