#!/usr/bin/python3
"""Checks the built Debian package as a distribution would receive it.

Its control fields, the files it installs, that the executable is stripped,
that the desktop entry and AppStream metadata it ships pass Debian's
validators, and that every place showing the version agrees with the
project's version.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed with status {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def check_control_fields(deb, version):
    field = lambda name: run("dpkg-deb", "--field", deb, name).strip()
    architecture = run("dpkg", "--print-architecture").strip()
    expected = {
        "Package": "velmor-launcher",
        "Version": version,
        "Architecture": architecture,
        "Recommends": "default-jre | java-runtime",
    }
    for name, value in expected.items():
        if field(name) != value:
            fail(f"{name} is {field(name)!r}, expected {value!r}")
    if os.path.basename(deb) != f"velmor-launcher_{version}_{architecture}.deb":
        fail(f"the package is named {os.path.basename(deb)}")
    depends = [alternative.strip().split(" ")[0] for clause in field("Depends").split(",")
               for alternative in clause.split("|")]
    for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libc6"):
        if library not in depends:
            fail(f"Depends lacks {library}: {field('Depends')}")


def check_files(root):
    expected = [
        "usr/bin/velmor-launcher",
        "usr/share/applications/com.velmor.launcher.desktop",
        "usr/share/metainfo/com.velmor.launcher.metainfo.xml",
        "usr/share/man/man6/velmor-launcher.6.gz",
        "usr/share/doc/velmor-launcher/copyright",
        "usr/share/doc/velmor-launcher/changelog.gz",
    ] + [f"usr/share/icons/hicolor/{size}x{size}/apps/com.velmor.launcher.png" for size in (16, 32, 48, 64, 128, 256)]
    for path in expected:
        if not os.path.isfile(os.path.join(root, path)):
            fail(f"the package lacks {path}")
    for folder, _, files in os.walk(root):
        if "portable.txt" in files:
            path = os.path.relpath(os.path.join(folder, "portable.txt"), root)
            fail(f"the package holds {path}: an installed copy would act as a portable one")
    sections = run("readelf", "--section-headers", "--wide", os.path.join(root, "usr/bin/velmor-launcher"))
    for section in (".symtab", ".debug_info"):
        if section in sections:
            fail(f"usr/bin/velmor-launcher is not stripped: it has a {section} section")


def check_apt_source(root, apt_source):
    """The apt source and its key come with the two apt settings, and only then."""
    shipped = sorted(os.path.relpath(os.path.join(folder, name), root)
                     for top in ("etc", "usr/share/keyrings") for folder, _, names in os.walk(os.path.join(root, top))
                     for name in names)
    if not apt_source and shipped:
        fail(f"built without an apt repository, the package ships {shipped}")
    if apt_source and apt_source.lstrip("/") not in shipped:
        fail(f"built with an apt repository, the package lacks {apt_source}")


def check_metadata(root, version):
    desktop = os.path.join(root, "usr/share/applications/com.velmor.launcher.desktop")
    metainfo = os.path.join(root, "usr/share/metainfo/com.velmor.launcher.metainfo.xml")
    # The validators print notes even when they pass: show them with the result.
    print(run("desktop-file-validate", desktop), end="")
    print(run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo), end="")

    releases = [release.get("version") for release in ElementTree.parse(metainfo).getroot().iter("release")]
    if not releases or releases[0] != version:
        fail(f"the newest release in the metadata is {releases[:1]}, expected {version}")
    manual = run("sh", "-c", f"zcat '{root}/usr/share/man/man6/velmor-launcher.6.gz' | head -n 1")
    if f'"Velmor Launcher {version}"' not in manual:
        fail(f"the manual page's title line names another version: {manual}")
    changelog = run("sh", "-c", f"zcat '{root}/usr/share/doc/velmor-launcher/changelog.gz' | head -n 1")
    if not re.match(rf"velmor-launcher \({re.escape(version)}\) ", changelog):
        fail(f"the changelog's newest entry names another version: {changelog}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--apt-source", default="", help="the apt source the build enters, if any")
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="velmor package ")
    try:
        check_control_fields(args.deb, args.version)
        run("dpkg-deb", "--extract", args.deb, root)
        check_files(root)
        check_apt_source(root, args.apt_source)
        check_metadata(root, args.version)
        print("PASS: the package's fields, files and metadata")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
