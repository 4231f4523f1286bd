#!/usr/bin/python3
"""The real launcher window with the keyboard alone, watched through the accessibility tree.

Each dialog is opened from its control with Return; many presses of Tab must
keep the focused object inside it, Escape must close it and give the focus back
to its opener. An alert over the Character Management dialog closes first, then
the dialog. Without a dialog, Tab goes round the window's controls and never
rests on the bare document. Keys are typed with xdotool into the focused window.
Needs an X display and a session bus (the test command provides both).
"""

import argparse
import os
import shutil
import subprocess
import tempfile
import time

import pyatspi

from launcher_window_test import fail, find, launcher_application, stop_all, text_of, wait_for, walk

# Containers that hold the focus along with the control inside them.
CONTAINER_ROLES = {"scroll pane", "document web", "frame", "filler", "panel"}


def press(key):
    subprocess.run(["xdotool", "key", key], check=True)


def focused_control(app):
    """The innermost focused object below the document, or None."""
    found = None
    for node in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED) and node.getRoleName() not in CONTAINER_ROLES:
                found = node
        except Exception:
            continue
    return found


def describe(node):
    return "nothing" if node is None else f"{node.getRoleName()} {node.name!r}"


def enclosing_dialog(node):
    while node is not None:
        try:
            if node.getRoleName() == "dialog":
                return node.name
            node = node.parent
        except Exception:
            return None
    return None


def focus_settles_on(app, role, name, timeout=5.0):
    return wait_for(f"the focus on {role} {name!r}",
                    lambda: (lambda n: n if n is not None and n.getRoleName() == role and n.name == name else None)(
                        focused_control(app)), timeout=timeout)


def open_dialogs(app):
    return sorted(node.name for node in walk(app)
                  if node.getRoleName() == "dialog" and node.getState().contains(pyatspi.STATE_SHOWING))


def focus_stays_in(app, dialog, presses):
    """Tab and Shift+Tab many times; the focus must never leave `dialog`."""
    for key in ["Tab"] * presses + ["shift+Tab"] * (presses // 2):
        press(key)
        time.sleep(0.3)
        node = focused_control(app)
        if enclosing_dialog(node) != dialog:
            fail(f"after {key} in the {dialog} dialog the focus is on {describe(node)}, outside the dialog")


def open_with_return(app, role, name, dialog):
    opener = wait_for(f"{role} {name!r}", lambda: find(app, role, name))
    opener.queryComponent().grabFocus()
    focus_settles_on(app, role, name)
    press("Return")
    wait_for(f"the {dialog} dialog", lambda: dialog in open_dialogs(app), timeout=10)


def escape_back_to(app, dialog, role, name):
    press("Escape")
    wait_for(f"the {dialog} dialog to close", lambda: dialog not in open_dialogs(app), timeout=10)
    focus_settles_on(app, role, name)


def ready_launcher(pid):
    """The launcher's accessible application once its status says it is ready to play."""
    try:
        app = launcher_application(pid)
        return app if app is not None and any("Ready to play" in text_of(node) for node in walk(app)) else None
    except Exception:  # the tree changes under the walk while the page loads
        return None


def keyboard_round(args):
    work = tempfile.mkdtemp(prefix="velmor keys ")
    launcher = os.path.join(work, "velmor-launcher")
    shutil.copy2(args.launcher, launcher)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), GTK_A11Y="atspi")
    processes = []
    try:
        window = subprocess.Popen([launcher], env=environment, cwd=work,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(window)
        # The controls are wired once the start-up reaches its update check.
        app = wait_for("the launcher at the end of its update check", lambda: ready_launcher(window.pid), timeout=60)

        for role, name, dialog in [("push button", "Settings", "Settings"),
                                   ("link", "Character Management", "Character Management")]:
            open_with_return(app, role, name, dialog)
            focus_stays_in(app, dialog, presses=10)
            escape_back_to(app, dialog, role, name)
            print(f"PASS: {dialog}: Tab stays inside, Escape closes, the focus is back on {name}")

        open_with_return(app, "link", "Character Management", "Character Management")
        add = find(app, "push button", "Add Character")
        add.queryComponent().grabFocus()
        focus_settles_on(app, "push button", "Add Character")
        press("Return")  # empty fields: the alert "Username and password are required"
        wait_for("the alert", lambda: "Error" in open_dialogs(app), timeout=10)
        focus_stays_in(app, "Error", presses=4)
        escape_back_to(app, "Error", "push button", "Add Character")
        if "Character Management" not in open_dialogs(app):
            fail("Escape on the alert also closed the Character Management dialog")
        escape_back_to(app, "Character Management", "link", "Character Management")
        print("PASS: an alert over Character Management: Escape closes one layer at a time")

        seen = []
        for _ in range(12):
            press("Tab")
            time.sleep(0.3)
            node = focused_control(app)
            if node is None:
                fail(f"Tab rested on no control after {[describe(n) for n in seen[-3:]]}")
            seen.append(node)
        # A key still on its way shows the previous control once more.
        names = [node.name for index, node in enumerate(seen) if index == 0 or node.name != seen[index - 1].name]
        if "Community Website" not in names or names[names.index("Community Website") + 1:][:1] != ["Settings"]:
            fail(f"Tab does not go from Community Website round to Settings: {names}")
        print("PASS: Tab goes round the window's controls with no stop on the bare document")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    args = parser.parse_args()
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        keyboard_round(args)
    finally:
        stop_all([bus])


if __name__ == "__main__":
    main()
