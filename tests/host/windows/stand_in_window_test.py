#!/usr/bin/python3
"""The Windows launcher's window under wine, against the stand-in WebView2 runtime.

The stand-in (webview2_stand_in/) is a test double: wine has no WebView2
runtime, so a DLL of the tests takes its place in the registry and plays the
page's part from a script, recording what the shell does. Each case runs a
portable copy of the launcher in the test prefix and reads back that record,
the launcher's output and exit status, and the message box on the prefix's
screen.
    stand_in_window_test.py CASE --wine-run W --prefix P --launcher EXE --runtime-folder F --older-runtime-folder F
                                 --site-url URL --data-host URL
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse

RUNTIME_CLIENT_STATE = r"Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
USER_RECORD = "HKCU\\" + RUNTIME_CLIENT_STATE
MACHINE_RECORD = r"HKLM\Software\WOW6432Node" + RUNTIME_CLIENT_STATE[len("Software"):]
PAGE_ORIGIN = "https://launcher.velmor.invalid"
FAILURE = "error while running the application: "
# Every launcher a case starts, ended with the case whatever happens.
STARTED = []


class Failed(Exception):
    pass


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(what, condition, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise Failed(f"{what} did not happen within {timeout} s")


class Prefix:
    def __init__(self, args):
        self.args = args
        with open(os.path.join(args.prefix, "display")) as display:
            self.display = ":" + display.read().strip()

    def wine(self, *command):
        """Runs a program of the prefix and returns its status."""
        return subprocess.run([self.args.wine_run, self.args.prefix, *command], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode

    def record_runtime(self, key, folder):
        """Records a runtime folder as the runtime's updater does."""
        if self.wine("reg", "add", key, "/v", "EBWebView", "/t", "REG_SZ", "/d", windows_path(folder), "/f") != 0:
            raise Failed(f"could not record the runtime under {key}")

    def forget_runtime(self, key):
        self.wine("reg", "delete", key, "/f")

    def xdotool(self, *arguments, timeout=60):
        result = subprocess.run(["timeout", str(timeout), "xdotool", *arguments], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, env=dict(os.environ, DISPLAY=self.display))
        return result.stdout.split()

    def visible_window(self):
        """A shown window titled as the launcher: the launcher's own or its message box."""
        found = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Velmor Launcher$")
        if not found:
            raise Failed('no window titled "Velmor Launcher" was shown within 60 s')
        return found[0]

    def message_box(self):
        """The launcher's message box: shown, titled as the launcher, smaller than the launcher's window (which
        may still show as the failure arrives)."""
        def box():
            for window in self.xdotool("search", "--onlyvisible", "--name", "^Velmor Launcher$", timeout=5):
                geometry = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", window))
                if int(geometry.get("WIDTH", 0)) < 1280:
                    return window
            return None
        return wait_for("a message box", box)

    def shown(self, window):
        return window in self.xdotool("search", "--onlyvisible", "--name", "^Velmor Launcher$")

    def press(self, window, key):
        self.xdotool("windowfocus", "--sync", window, "key", "--window", window, key)


class Launcher:
    """One portable copy of the launcher, started with a script for the stand-in."""

    def __init__(self, prefix, work, steps=(), mode=""):
        self.prefix = prefix
        self.folder = os.path.join(work, "launcher copy")
        os.makedirs(self.folder, exist_ok=True)
        self.executable = os.path.join(self.folder, "velmor-launcher.exe")
        if not os.path.exists(self.executable):
            shutil.copy(prefix.args.launcher, self.executable)
            shutil.copy(os.path.join(os.path.dirname(prefix.args.launcher), "portable.txt"), self.folder)
        self.record_file = os.path.join(work, "record.jsonl")
        script = os.path.join(work, "script.jsonl")
        with open(script, "w") as file:
            for step in steps:
                file.write(json.dumps(step) + "\n")
        self.environment = dict(os.environ, VELMOR_STAND_IN_RECORD=windows_path(self.record_file),
                                VELMOR_STAND_IN_SCRIPT=windows_path(script), VELMOR_STAND_IN_MODE=mode)
        self.process = None

    def start(self):
        self.process = subprocess.Popen([self.prefix.args.wine_run, self.prefix.args.prefix, self.executable],
                                        env=self.environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True, start_new_session=True)
        STARTED.append(self)
        return self

    def stop(self):
        """Ends the launcher, wine's process of it included, if it still runs."""
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.communicate()

    def finish(self, timeout=60):
        """Waits for the launcher to end: its status, standard output and standard error."""
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failed(f"the launcher still ran after {timeout} s; the stand-in recorded: {self.records()}")
        return self.process.returncode, out, err.replace("\r\n", "\n")

    def running(self):
        return self.process.poll() is None

    def records(self, event=None):
        try:
            with open(self.record_file) as file:
                entries = [json.loads(line) for line in file if line.strip()]
        except FileNotFoundError:
            return []
        return [entry for entry in entries if event is None or entry["event"] == event]

    def answers(self):
        """The shell's answers to the page, by call number."""
        messages = [json.loads(entry["text"]) for entry in self.records("message")]
        return {message["id"]: json.loads(message["text"]) for message in messages if message["kind"] == "answer"}

    def log(self):
        try:
            with open(os.path.join(self.folder, "launcher.log"), encoding="utf-8") as file:
                return file.read()
        except FileNotFoundError:
            return ""


def expect(condition, description):
    if not condition:
        raise Failed(description)


def run_to_close(prefix, work, steps=(), mode=""):
    """Runs a launcher whose page ends by closing its window; checks it ends with status 0 and says nothing."""
    launcher = Launcher(prefix, work, [*steps, {"do": "window", "operation": "close"}], mode).start()
    status, out, err = launcher.finish()
    expect(status == 0 and out == "" and err == "",
           f"exit status {status}, standard output {out!r}, standard error {err!r}; records: {launcher.records()}")
    expect(not launcher.records("reentered"), "the shell ran a modal loop inside a handler of the runtime")
    return launcher


def page_files(prefix, work, args):
    """The document and each file it names come from the shell with their type and the security policy; an
    unknown path gets a plain 404. The web view keeps no passwords and offers no browser tools."""
    launcher = run_to_close(prefix, work, [{"do": "request", "path": "/assets/missing.js"}])
    origin = lambda url: "{0.scheme}://{0.netloc}".format(urllib.parse.urlsplit(url))
    policy = (f"default-src 'self'; connect-src 'self' {origin(args.site_url)} {origin(args.data_host)}; "
              "style-src 'self' 'unsafe-inline'; script-src 'self'")
    served = {entry["uri"][len(PAGE_ORIGIN):]: entry for entry in launcher.records("resource")}
    expected = [
        ("/index.html", "text/html"),
        ("/assets/index-CUw550MW.js", "text/javascript"),
        ("/assets/index-BpGMIdP9.css", "text/css"),
        ("/assets/icon-4IjzYg0r.png", "image/png"),
        ("/icon.png", "image/png"),
    ]
    for path, content_type in expected:
        entry = served.get(path)
        expect(entry is not None, f"{path} was not asked for; the stand-in asked for {sorted(served)}")
        got = (entry["answered"], entry.get("status"), entry.get("reason"), entry.get("content_type"),
               entry.get("security_policy"))
        expect(got == (True, 200, "OK", content_type, policy) and entry["bytes"] > 0, f"{path} was served as {entry}")
    missing = served["/assets/missing.js"]
    expect((missing["status"], missing["reason"], missing["content_type"], missing["security_policy"]) ==
           (404, "Not Found", "text/plain", ""), f"an unknown path was served as {missing}")

    settings = {entry["name"]: entry["value"] for entry in launcher.records("setting")}
    for name, value in [("AreDevToolsEnabled", False), ("AreDefaultContextMenusEnabled", False),
                        ("AreBrowserAcceleratorKeysEnabled", False), ("IsPasswordAutosaveEnabled", False),
                        ("IsGeneralAutofillEnabled", False), ("IsWebMessageEnabled", True)]:
        expect(settings.get(name) == value, f"{name} was {settings.get(name)}, expected {value}")
    bounds = launcher.records("bounds")
    expect(bounds and bounds[0] | {"event": None} == {"event": None, "left": 0, "top": 0, "right": 1280, "bottom": 720},
           f"the web view's bounds were {bounds}")


def bridge_calls(prefix, work, args):
    """A get_config call is answered with the settings; a write_log call lands in the copy's launcher.log; a
    call with another key gets no answer and a line on standard error."""
    message = "the stand-in page says hello ✓"
    launcher = Launcher(prefix, work, [
        {"do": "call", "command": "get_config"},
        {"do": "call", "command": "write_log", "args": {"message": message}},
        {"do": "call", "command": "get_config", "key": "0" * 32},
        {"do": "window", "operation": "close"},
    ]).start()
    status, out, err = launcher.finish()
    expect(status == 0, f"exit status {status}; standard error {err!r}")
    expect(err == "bridge: dropped a call without the bridge key\n", f"standard error was {err!r}")
    answers = launcher.answers()
    config = answers.get(1, {}).get("ok")
    expect(config == {"closeOnLaunch": False, "autoUpdate": True, "closeDelay": 5},
           f"get_config was answered with {answers.get(1)}")
    expect(answers.get(2) == {"ok": None}, f"write_log was answered with {answers.get(2)}")
    expect(3 not in answers, f"a call with another key was answered: {answers.get(3)}")
    expect(launcher.log().splitlines().count(message) == 1, f"launcher.log holds {launcher.log()!r}")


def second_start_restores(prefix, work, args):
    """Minimized, the web view is hidden; a second start of the same copy brings the window back, where the
    web view shows again, and ends with status 0."""
    go_on = os.path.join(work, "go on")
    first = Launcher(prefix, work, [
        {"do": "window", "operation": "minimize"},
        {"do": "wait-for-file", "file": windows_path(go_on)},
        {"do": "window", "operation": "close"},
    ]).start()
    try:
        visibility = lambda: [entry["value"] for entry in first.records("visible")]
        wait_for("the web view hidden on minimize", lambda: visibility()[-1:] == [False], timeout=30)
        second = Launcher(prefix, work).start()
        status, out, err = second.finish()
        # It says on standard error whom it handed over to, and nothing else.
        handed_over = re.fullmatch(r"The launcher already running for this copy \(process \d+\) brings its window "
                                   r"to the front\r?\n", err)
        expect((status, out) == (0, "") and handed_over, f"the second start ended with {status}, {out!r}, {err!r}")
        wait_for("the web view shown again on restore", lambda: visibility()[-1:] == [True], timeout=30)
        expect(first.running(), "the first launcher ended")
    finally:
        open(go_on, "w").close()
    status, out, err = first.finish()
    expect((status, err) == (0, ""), f"the first launcher ended with {status}, {err!r}")
    expect(len(first.records("environment")) == 1, "the second start loaded the runtime")


def closed_during_start_up(prefix, work, args):
    """Alt+F4 while the web view is being made: creation ends with E_ABORT, which is no failure."""
    launcher = Launcher(prefix, work, mode="abort").start()
    wait_for("the web view's creation to begin", lambda: launcher.records("controller"))
    prefix.press(prefix.visible_window(), "alt+F4")
    status, out, err = launcher.finish()
    expect((status, out, err) == (0, "", ""), f"exit status {status}, standard error {err!r}")
    completed = [entry["result"] for entry in launcher.records("controller-completed")]
    expect(completed == [-2147467260], f"the controller's creation completed with {completed}")  # E_ABORT


# mode, the page's steps, the failure's text, environments and controllers made.
FAILURES = [
    ("fail-at-once", [], "The WebView2 Runtime could not start: File not found (os error 2)", 1, 0),
    ("fail-environment", [], "The WebView2 Runtime could not start: Access denied (os error 5)", 1, 0),
    ("fail-every-controller", [], "The web view could not be created: Request not supported (os error 50)", 3, 3),
    ("controller-invalid-state", [], "The web view could not be created: Unknown error (os error 5023)", 1, 1),
    ("", [{"do": "process-failed", "kind": "browser-exited"}], "The WebView2 Runtime stopped.", 1, 1),
]


def failures(prefix, work, args):
    """Each failure is shown in a box that stays until the player dismisses it; then the launcher ends with
    status 1 and the same words on standard error. Nothing is shown from inside a handler of the runtime."""
    for index, (mode, steps, text, environments, controllers) in enumerate(FAILURES):
        case = f"{mode or 'browser process exited'}"
        launcher = Launcher(prefix, os.path.join(work, str(index)), steps, mode).start()
        try:
            box = prefix.message_box()
            # A box whose modal loop meets a quit message closes by itself: at once on Windows, after about
            # two seconds under wine.
            time.sleep(3)
            expect(launcher.running() and prefix.shown(box), f"{case}: the message went before it was dismissed")
            subprocess.run(["import", "-display", prefix.display, "-window", "root",
                            os.path.join(args.screenshots, f"failure-{index}.png")], stderr=subprocess.DEVNULL)
            prefix.press(box, "Return")
        finally:
            status, out, err = launcher.finish()
        expect((status, out, err) == (1, "", FAILURE + text + "\n"),
               f"{case}: exit status {status}, standard error {err!r}; records: {launcher.records()}")
        expect(not launcher.records("reentered"), f"{case}: the box was shown from inside a handler of the runtime")
        made = (len(launcher.records("environment")), len(launcher.records("controller")))
        expect(made == (environments, controllers),
               f"{case}: {made[0]} environments and {made[1]} controllers were made, expected "
               f"{environments} and {controllers}")


def retried_controller(prefix, work, args):
    """A controller that fails once is made again in a new environment, and the page loads."""
    launcher = run_to_close(prefix, work, mode="fail-first-controller")
    made = (len(launcher.records("environment")), len(launcher.records("controller")))
    expect(made == (2, 2), f"{made[0]} environments and {made[1]} controllers were made")
    expect(launcher.records("loaded"), "the page did not load")


def background_before_creation(prefix, work, args):
    """The web view starts with the page's background, not white, before anything is painted."""
    launcher = run_to_close(prefix, work)
    initial = [entry["background"] for entry in launcher.records("controller")]
    expect(initial == ["FF0D0D0D"], f"the web view started with the background {initial}")


# The machine-wide and the player's own record: the folder each names, by version (None: no record;
# "gone": a folder that no longer exists), and the version that starts.
RECORDS = [
    ("gone 145.0.0.0", "144.0.3719.77", "144.0.3719.77"),
    ("143.0.0.0", "144.0.3719.77", "144.0.3719.77"),
    ("144.0.3719.77", "143.0.0.0", "144.0.3719.77"),
    (None, "143.0.0.0", "143.0.0.0"),
]


def recorded_runtimes(prefix, work, args):
    """Every recorded runtime is tried, the newest first: a machine-wide record whose folder is gone does not hide
    the player's own runtime, and an older machine-wide one does not win over a newer one of the player's."""
    folders = {"144.0.3719.77": args.runtime_folder, "143.0.0.0": args.older_runtime_folder}
    for index, (machine, user, started) in enumerate(RECORDS):
        case = f"machine {machine}, user {user}"
        for key, version in [(MACHINE_RECORD, machine), (USER_RECORD, user)]:
            if version is None:
                prefix.forget_runtime(key)
            elif version.startswith("gone "):
                prefix.record_runtime(key, os.path.join(work, "removed runtime", version[len("gone "):]))
            else:
                prefix.record_runtime(key, folders[version])
        try:
            launcher = run_to_close(prefix, os.path.join(work, str(index)))
        finally:
            prefix.forget_runtime(MACHINE_RECORD)
        versions = [entry["runtime_version"] for entry in launcher.records("environment")]
        expect(versions == [started], f"{case}: the runtimes started were {versions}, expected {started}")


CASES = {case.__name__: case for case in [page_files, bridge_calls, second_start_restores, closed_during_start_up,
                                          failures, retried_controller, background_before_creation,
                                          recorded_runtimes]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--runtime-folder", required=True)
    parser.add_argument("--older-runtime-folder", required=True)
    parser.add_argument("--site-url", required=True)
    parser.add_argument("--data-host", required=True)
    parser.add_argument("--screenshots", default=tempfile.gettempdir())
    args = parser.parse_args()
    prefix = Prefix(args)
    work = tempfile.mkdtemp(prefix="velmor stand-in ")
    try:
        prefix.record_runtime(USER_RECORD, args.runtime_folder)
        CASES[args.case](prefix, work, args)
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        for launcher in STARTED:
            launcher.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{args.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
