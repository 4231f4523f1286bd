#!/usr/bin/python3
"""Two portable copies in other folders, side by side in the real window, sharing the player's settings.

Both read the saved characters at start. A character added in one window and
a change made in the other must both end up in characters.json, whichever
saves last, and the later one's log says that it kept the other's change.
Then the first copy's folder is renamed while it runs: PLAY reports the
client missing from the old folder, and the launcher does not make that
folder again. No game site runs: the update check fails at once.
Needs an X display and a session bus (the test command provides both).
"""

import argparse
import json
import os
import shutil
import subprocess
import tempfile

import pyatspi

from keyboard_dialogs_test import enclosing_dialog
from launcher_window_test import (fail, find, find_text, openssl, portable_copy, start_expecting_a_failed_check,
                                  stop_all, wait_for, walk, with_accessibility_bus)
from one_window_per_copy_test import read_log, visible_windows



def stored_characters(characters_file):
    with open(characters_file) as stored:
        return json.load(stored)


def fill_in(app, window, role, name, text):
    """Types text into the field with that role and accessible name, in the launcher window given.
    The keys go to the window that has the display's focus: the test runs alone (RUN_SERIAL), as
    a window that another test opens takes the focus."""
    field = wait_for(f"the {name} field", lambda: find(app, role, name))
    subprocess.run(["xdotool", "windowfocus", "--sync", visible_windows(window.pid)[0]], check=True)
    field.queryComponent().grabFocus()
    wait_for(f"the focus on the {name} field", lambda: field.getState().contains(pyatspi.STATE_FOCUSED), timeout=10)
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
    # Keys reach the web process after xdotool returns.
    wait_for(f"{name} to hold all that was typed", lambda: field.queryText().characterCount == len(text), timeout=10)


def dialog_button(app, dialog, name):
    for node in walk(app):
        try:
            if node.getRoleName() == "push button" and node.name == name and enclosing_dialog(node) == dialog:
                return node
        except Exception:  # objects of a redrawn part vanish while the walk goes on
            continue
    return None


def open_character_management(app):
    wait_for("the Character Management link", lambda: find(app, "link", "Character Management")).queryAction().doAction(0)


def press_quick_launch_of(app, username):
    wait_for(f"{username}'s Quick Launch box",
             lambda: find(app, "check box", f"Quick Launch for {username}")).queryAction().doAction(0)


def copies_side_by_side(args):
    work = tempfile.mkdtemp(prefix="velmor e2e ")
    first_folder, first_launcher = portable_copy(args, work)
    second_folder, second_launcher = portable_copy(args, work, "second copy")
    data_folder = os.path.join(work, "config", "VelmorLauncher")
    os.makedirs(data_folder)
    characters_file = os.path.join(data_folder, "characters.json")
    aldric = {"id": "1765960000000", "username": "Aldric", "passwordHash": openssl(args.passphrase, "aldric's"),
              "quickLaunch": False, "createdAt": "2025-12-17T08:26:40.000Z"}
    with open(characters_file, "w") as stored:
        json.dump([aldric], stored, indent=2)

    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), GTK_A11Y="atspi")
    processes = []
    try:
        first, first_app = start_expecting_a_failed_check(first_launcher, environment, work, processes)
        second, second_app = start_expecting_a_failed_check(second_launcher, environment, work, processes)

        open_character_management(first_app)
        fill_in(first_app, first, "entry", "Username:", "Brenna")
        fill_in(first_app, first, "password text", "Password:", "pw")
        find(first_app, "push button", "Add Character").queryAction().doAction(0)
        wait_for("Brenna in characters.json",
                 lambda: [c["username"] for c in stored_characters(characters_file)] == ["Aldric", "Brenna"])
        wait_for("the OK button of the alert", lambda: dialog_button(first_app, "Success", "OK")).queryAction().doAction(0)

        # The second window still shows Aldric alone, and saves its list with his Quick Launch on.
        open_character_management(second_app)
        press_quick_launch_of(second_app, "Aldric")
        wait_for("Aldric's Quick Launch in characters.json",
                 lambda: stored_characters(characters_file)[0]["quickLaunch"])
        names = [(c["username"], c["quickLaunch"]) for c in stored_characters(characters_file)]
        if names != [("Aldric", True), ("Brenna", False)]:
            fail(f"characters.json holds {names}, expected Aldric with Quick Launch and Brenna")
        # The note follows the save.
        note = b"] [INFO] Another launcher changed the saved characters since this one read them; its changes were kept\n"
        wait_for("the second copy's log to say it kept the other launcher's change",
                 lambda: note in read_log(second_folder), timeout=10)
        print("PASS: a character added in one copy survived the other copy's save, and the log said so")

        # The first copy's folder moves while it runs.
        os.rename(first_folder, first_folder + " moved")
        wait_for("the Close button of Character Management",
                 lambda: dialog_button(first_app, "Character Management", "Close")).queryAction().doAction(0)
        wait_for("PLAY", lambda: find(first_app, "push button", "PLAY")).queryAction().doAction(0)
        status = f"Launch failed: Client JAR not found in {first_folder}"
        wait_for(f'"{status}"', lambda: find_text(first_app, status), timeout=20)
        # The page logs the failure before it shows it; a save made after it is done after the log's write.
        open_character_management(first_app)
        press_quick_launch_of(first_app, "Brenna")
        wait_for("Brenna's Quick Launch in characters.json",
                 lambda: stored_characters(characters_file)[1]["quickLaunch"])
        if os.path.exists(first_folder):
            fail(f"the launcher made its old folder again: {os.listdir(first_folder)}")
        print("PASS: after its folder moved, PLAY named the old folder and the launcher did not make it again")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--passphrase", required=True, help="the built-in passphrase of stored passwords")
    with_accessibility_bus(copies_side_by_side, parser.parse_args())


if __name__ == "__main__":
    main()
