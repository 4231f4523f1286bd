#!/usr/bin/python3
"""The Windows launcher's window on a small screen and at 150 % under wine, against the stand-in WebView2 runtime.

The stand-in is a test double (see stand_in_window_test.py): it renders nothing, and records the web view's
bounds and zoom as the shell sets them. Each screen is a wine virtual desktop of its size with wine's scale
(LogPixels), in a prefix of this test's own: a wine server reports a virtual desktop's size as the display's
for as long as it runs, so each screen has a server of its own and no other suite shares them. On each, the
window must be the expected size and place inside the work area, and the web view fill it with the page
zoomed to match.
    window_on_screens_test.py --wine-run W --prefix P --launcher EXE --window-rect EXE --runtime-folder F
                              --screenshots DIR
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from stand_in_window_test import STARTED, USER_RECORD, Failed, Launcher, Prefix, expect, wait_for, windows_path

# The virtual desktop, wine's LogPixels, the window expected there (left, top, width, height) and the page's zoom.
SCREENS = [
    ("1024x600", 96, (0, 12, 1024, 576), 0.8),
    ("1920x1032", 144, (48, 3, 1824, 1026), 0.95),
    ("2560x1400", 144, (320, 160, 1920, 1080), 1.0),
]


def start_session(args, desktop, log_pixels):
    """Starts the prefix's server on a virtual desktop of that size and scale."""
    def wine_run(*arguments):
        if subprocess.run([args.wine_run, args.prefix, *arguments], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode != 0:
            raise Failed(f"wine-run {' '.join(arguments)} failed")
    wine_run("--start")
    wine_run("reg", "add", r"HKCU\Software\Wine\Explorer", "/v", "Desktop", "/t", "REG_SZ", "/d", "Default", "/f")
    wine_run("reg", "add", r"HKCU\Software\Wine\Explorer\Desktops", "/v", "Default", "/t", "REG_SZ", "/d", desktop,
             "/f")
    wine_run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(log_pixels),
             "/f")
    # The desktop and the scale are read as the server starts its desktop.
    wine_run("--stop")
    wine_run("--start")
    prefix = Prefix(args)
    prefix.record_runtime(USER_RECORD, args.runtime_folder)
    return prefix


def window_and_work_area(args):
    """The launcher window's (left, top, width, height) and its monitor's work area, as Windows gives them."""
    shown = subprocess.run([args.wine_run, args.prefix, args.window_rect], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    lines = shown.stdout.split("\n")
    if shown.returncode != 0 or len(lines) < 2:
        return None
    return tuple(tuple(int(value) for value in line.split()) for line in lines[:2])


def window_on(args, work, desktop, log_pixels, expected, zoom):
    case = f"{desktop} at LogPixels {log_pixels}"
    prefix = start_session(args, desktop, log_pixels)
    try:
        go_on = os.path.join(work, "go on")
        launcher = Launcher(prefix, work, [{"do": "wait-for-file", "file": windows_path(go_on)},
                                           {"do": "window", "operation": "close"}]).start()
        try:
            wait_for(f"{case}: the web view's bounds", lambda: launcher.records("bounds"))
            frame, area = wait_for(f"{case}: the launcher's window", lambda: window_and_work_area(args))
            subprocess.run(["import", "-display", prefix.display, "-window", "root",
                            os.path.join(args.screenshots, f"window-on-{desktop}-{log_pixels}.png")],
                           stderr=subprocess.DEVNULL)
        finally:
            open(go_on, "w").close()
        status, out, err = launcher.finish()
    finally:
        for started in STARTED:
            started.stop()
        subprocess.run([args.wine_run, args.prefix, "--stop"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    expect((status, out, err) == (0, "", ""), f"{case}: exit status {status}, standard error {err!r}")
    expect(frame == expected, f"{case}: the window is {frame}, expected {expected}")
    left, top, width, height = frame
    expect(area[0] <= left and area[1] <= top and left + width <= area[0] + area[2] and
           top + height <= area[1] + area[3], f"{case}: the window {frame} reaches past the work area {area}")
    bounds = launcher.records("bounds")[-1]
    expect((bounds["left"], bounds["top"], bounds["right"], bounds["bottom"]) == (0, 0, width, height),
           f"{case}: the web view's bounds are {bounds} in a window of {width}x{height}")
    zooms = [entry["value"] for entry in launcher.records("zoom")]
    expect(zooms and abs(zooms[-1] - zoom) < 1e-9, f"{case}: the page's zoom was set to {zooms}, expected {zoom}")
    print(f"{case}: the window is {frame} with the page at zoom {zooms[-1]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine-run", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--window-rect", required=True, help="the helper that prints the launcher window's place")
    parser.add_argument("--runtime-folder", required=True)
    parser.add_argument("--screenshots", default=tempfile.gettempdir())
    args = parser.parse_args()
    try:
        for desktop, log_pixels, expected, zoom in SCREENS:
            work = tempfile.mkdtemp(prefix="velmor screens ")
            try:
                window_on(args, work, desktop, log_pixels, expected, zoom)
            finally:
                shutil.rmtree(work, ignore_errors=True)
    except Failed as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
