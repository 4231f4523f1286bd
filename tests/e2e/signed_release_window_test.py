#!/usr/bin/python3
"""The real launcher window updating from nginx, which serves the local site's release as a studio
publishes it with velmor-release: signed with the key that this build of the launcher trusts.

A first start installs the client; a second start downloads nothing (nginx's access log shows only
the manifest, its signature and the news); after one byte of the served manifest changes, a third
start refuses the update, writes the reason to launcher.log and leaves the installed client as it was.
Needs an X display and a session bus (the test command provides both).
"""

import argparse
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import launcher_window_test as window_test  # noqa: E402
from launcher_window_test import (close_and_expect_exit, error_lines, fail, find_text, port_is_free,  # noqa: E402
                                  portable_copy, start_window, stop_all, wait_for)


def start_nginx(args, site, prefix):
    """nginx serving site on the launcher's built-in site address, with every path under prefix."""
    with open(args.nginx_config) as template:
        config = template.read()
    for name, value in {"@LISTEN@": f"listen 127.0.0.1:{args.site_port};",
                        "@USER@": pwd.getpwuid(os.geteuid()).pw_name,
                        "@PREFIX@": prefix, "@SITE@": site}.items():
        config = config.replace(name, value)
    with open(os.path.join(prefix, "nginx.conf"), "w") as out:
        out.write(config)
    nginx = subprocess.Popen([args.nginx, "-p", prefix, "-e", os.path.join(prefix, "error.log"),
                              "-c", os.path.join(prefix, "nginx.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("nginx", lambda: nginx.poll() is not None or not port_is_free(args.site_port), timeout=20)
    if nginx.poll() is not None:
        with open(os.path.join(prefix, "error.log")) as errors:
            fail("nginx did not start: " + errors.read())
    return nginx


class AccessLog:
    """The requests nginx served, read a start at a time."""

    MARKER = "/requests-so-far"

    def __init__(self, prefix, port):
        self.path = os.path.join(prefix, "access.log")
        self.port = port
        self.seen = 0

    def take(self):
        # nginx logs a request just after answering it; one more request, logged
        # once all before it are, marks the end of the log so far.
        try:
            urllib.request.urlopen(f"http://127.0.0.1:{self.port}{self.MARKER}", timeout=10)
        except urllib.error.HTTPError:
            pass
        marker = f"GET {self.MARKER} 404 HTTP/1.1"

        def lines_to_marker():
            with open(self.path) as log:
                lines = log.read().splitlines()
            return lines if marker in lines[self.seen:] else None
        lines = wait_for("nginx to log its requests", lines_to_marker, timeout=10)
        end = lines.index(marker, self.seen)
        taken, self.seen = lines[self.seen:end], end + 1
        return taken


def one_start(launcher, environment, work, processes, status):
    window, app = start_window(launcher, environment, work, processes)
    wait_for(f'"{status}"', lambda: find_text(app, status))
    close_and_expect_exit(app, window, f'the start that showed "{status}"')


def read(path):
    with open(path, "rb") as file:
        return file.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--nginx", required=True)
    parser.add_argument("--nginx-config", required=True, help="tests/support/nginx.conf.in")
    parser.add_argument("--site-content", required=True, help="the local site's published folder")
    parser.add_argument("--site-port", type=int, required=True)
    args = parser.parse_args()
    window_test.SITE_PORT = args.site_port
    # The window tests before this one use the same port; give a site still ending time to go.
    wait_for(f"port {args.site_port} to be free; stop the local game site before running this test",
             lambda: port_is_free(args.site_port), timeout=30)

    work = tempfile.mkdtemp(prefix="velmor signed ")
    site = os.path.join(work, "site")
    shutil.copytree(args.site_content, site)
    prefix = os.path.join(work, "nginx")
    os.makedirs(prefix)
    launcher_folder, launcher = portable_copy(args, work)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       XDG_DATA_HOME=os.path.join(work, "data"), GTK_A11Y="atspi")
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes = [bus]
    try:
        processes.append(start_nginx(args, site, prefix))
        log = AccessLog(prefix, args.site_port)
        served = {name: f"GET {name} 200 HTTP/1.1" for name in ["/manifest.json", "/manifest.json.sig",
                                                               "/api/updates/latest"]}
        version = [name for name in os.listdir(os.path.join(site, "download", "standalone"))][0]

        one_start(launcher, environment, work, processes, "Update complete - Ready to play!")
        client = read(os.path.join(launcher_folder, "client.jar"))
        if client != read(os.path.join(site, "download", "standalone", version)):
            fail("the installed client.jar differs from the one nginx serves")
        if f"GET /download/standalone/{version} 200 HTTP/1.1" not in log.take():
            fail("the first start did not download the client from nginx")

        one_start(launcher, environment, work, processes, "Ready to play!")
        second = log.take()
        if sorted(second) != sorted(served.values()):
            fail(f"the second start asked nginx for more than the manifest, its signature and the news: {second}")

        manifest_path = os.path.join(site, "manifest.json")
        manifest = read(manifest_path)
        with open(manifest_path, "wb") as changed:
            changed.write(manifest.replace(b'"changelog": "Demo', b'"changelog": "demo', 1))
        one_start(launcher, environment, work, processes, "Update check failed - Ready to play anyway")
        reason = "Update check failed: Failed to verify manifest: no trusted release key signed it"
        if error_lines(os.path.join(launcher_folder, "launcher.log")) != [reason]:
            fail(f"launcher.log does not give the reason {reason!r} alone: "
                 f"{error_lines(os.path.join(launcher_folder, 'launcher.log'))}")
        third = log.take()
        if any("/download/" in line for line in third):
            fail(f"the launcher downloaded from a site whose manifest it did not verify: {third}")
        if read(os.path.join(launcher_folder, "client.jar")) != client:
            fail("client.jar changed after a refused update check")
        print("PASS: signed release installed from nginx; a second start downloaded nothing; "
              "a changed manifest was refused")
    finally:
        stop_all(processes)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
