#!/usr/bin/python3
"""The studio's signed apt repository, as a player's apt reads it.

A package built with VELMOR_APT_REPOSITORY and VELMOR_APT_SIGNING_KEY (a key
made here with gpg) ships an apt source for that repository and the key;
reprepro publishes it, nginx serves it on loopback, and apt reads it with a
configuration, state and cache of its own, never the machine's sources, keys
or package database. The package's own source entry and key are accepted, a
higher version published becomes apt's candidate and its download is checked,
and the repository signed by another key is refused. Removed, the package
sets its source aside, so that apt does not refuse the repository whose key
went with the package.
"""

import argparse
import hashlib
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SOURCE_FILE = "etc/apt/sources.list.d/velmor-launcher.sources"
KEYRING_FILE = "usr/share/keyrings/velmor-launcher-archive-keyring.asc"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def attempt(*command, env=None, cwd=None):
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd)


def run(*command, env=None, cwd=None):
    result = attempt(*command, env=env, cwd=cwd)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed with status {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def next_version(version):
    """The version with its last number one higher: 1.4.0 gives 1.4.1."""
    head, last = re.fullmatch(r"(.*?)(\d+)", version).groups()
    return f"{head}{int(last) + 1}"


class Keys:
    """OpenPGP keys in a keyring of the test's own."""

    def __init__(self, folder):
        self.home = folder
        os.makedirs(folder, mode=0o700)
        self.env = dict(os.environ, GNUPGHOME=folder)

    def stop_agent(self):
        """gpg started an agent for this keyring; it would outlive the test."""
        attempt("gpgconf", "--kill", "all", env=self.env)

    def make(self, name, email):
        """A new signing key: its fingerprint and its armored public key file."""
        run("gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "",
            "--quick-generate-key", f"{name} <{email}>", "ed25519", "sign", "never", env=self.env)
        listing = run("gpg", "--with-colons", "--list-keys", email, env=self.env)
        fingerprint = next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))
        public = os.path.join(os.path.dirname(self.home), f"{email}.asc")
        with open(public, "w") as file:
            file.write(run("gpg", "--armor", "--export", email, env=self.env))
        return fingerprint, public


def build_package(source, build, repository, key):
    """The package as the studio builds it, with the repository's two settings.
    The page is left out: it is not what this test looks at."""
    run("cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
        "-DVELMOR_BUILD_TESTS=OFF", "-DVELMOR_BUILD_PAGE=OFF", "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON",
        f"-DVELMOR_APT_REPOSITORY={repository}", f"-DVELMOR_APT_SIGNING_KEY={key}")
    run("cmake", "--build", build, "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4"),
        "--target", "velmor-launcher", "velmor_install_data")
    run("cpack", "-G", "DEB", cwd=build)
    (deb,) = [os.path.join(build, name) for name in os.listdir(build) if name.endswith(".deb")]
    return deb


def check_package(deb, root, repository, key):
    run("dpkg-deb", "--extract", deb, root)
    expected_source = (
        "# The Velmor Launcher's own repository: the launcher updates with the system.\n"
        "# Only the key named by Signed-By is trusted for it.\n"
        "Types: deb\n"
        f"URIs: {repository}\n"
        "Suites: stable\n"
        "Components: main\n"
        f"Signed-By: /{KEYRING_FILE}\n")
    with open(os.path.join(root, SOURCE_FILE)) as file:
        if file.read() != expected_source:
            fail(f"the package's {SOURCE_FILE} is not the expected entry")
    if sha256(os.path.join(root, KEYRING_FILE)) != sha256(key):
        fail(f"the package's {KEYRING_FILE} is not the studio's key")
    conffiles = run("dpkg-deb", "--info", deb, "conffiles")
    if conffiles != f"/{SOURCE_FILE}\n":
        fail(f"the package's conffiles are {conffiles!r}")
    print(run("lintian", "--fail-on", "error", "--display-info", deb), end="")


def check_removal(deb, work, architecture):
    """Removed, the package takes the key and sets its source aside under a
    name apt skips, so that apt does not refuse the repository at every
    update; installed again, the source comes back with the player's edit;
    purged, it goes. dpkg works in a root of the test's own."""
    root = os.path.join(work, "dpkg root")
    for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
        os.makedirs(os.path.join(root, folder))
    for name in ("status", "available"):
        open(os.path.join(root, "var/lib/dpkg", name), "w").close()
    sources = os.path.join(root, os.path.dirname(SOURCE_FILE))
    edit = "# Edited by the player.\n"
    steps = (
        ("installed", ["--install", deb], ["velmor-launcher.sources"]),
        ("removed", ["--remove", "velmor-launcher"], ["velmor-launcher.sources.disabled"]),
        ("installed again", ["--install", deb], ["velmor-launcher.sources"]),
        ("purged", ["--purge", "velmor-launcher"], []),
    )
    for step, arguments, expected in steps:
        run("dpkg", f"--root={root}", "--force-script-chrootless", "--force-not-root", "--force-depends",
            "--log=/dev/null", *arguments)
        found = sorted(os.listdir(sources)) if os.path.isdir(sources) else []
        if found != expected:
            fail(f"{step}, the package leaves {found} in /etc/apt/sources.list.d, expected {expected}")
        if step == "installed":
            with open(os.path.join(sources, "velmor-launcher.sources"), "a") as file:
                file.write(edit)
        if step == "removed":
            apt = PrivateApt(os.path.join(work, "apt after removal"), architecture)
            for name in found:
                shutil.copy(os.path.join(sources, name), os.path.join(apt.root, "etc", "sources.list.d"))
            expect_accepted(apt, "the sources of a removed package")
        if step == "installed again":
            with open(os.path.join(sources, "velmor-launcher.sources")) as file:
                if not file.read().endswith(edit):
                    fail("installed again, the package lost the player's edit of its source")


def with_version(deb, version, folder):
    """The same package under another version, as the next release would be."""
    unpacked = os.path.join(folder, "unpacked")
    run("dpkg-deb", "--raw-extract", deb, unpacked)
    control = os.path.join(unpacked, "DEBIAN", "control")
    with open(control) as file:
        fields = file.read()
    with open(control, "w") as file:
        file.write(re.sub(r"^Version: .*$", f"Version: {version}", fields, flags=re.M))
    out = os.path.join(folder, f"velmor-launcher_{version}.deb")
    run("dpkg-deb", "--root-owner-group", "--build", unpacked, out)
    shutil.rmtree(unpacked)
    return out


class Repository:
    """A reprepro repository whose published tree nginx serves."""

    def __init__(self, base, published, keys):
        self.base, self.published, self.keys = base, published, keys
        os.makedirs(os.path.join(base, "conf"))

    def sign_with(self, fingerprint):
        with open(os.path.join(self.base, "conf", "distributions"), "w") as file:
            file.write("Origin: Velmor Studios\nLabel: Velmor Launcher\nSuite: stable\nCodename: stable\n"
                       "Architectures: amd64\nComponents: main\nDescription: The Velmor Launcher\n"
                       f"SignWith: {fingerprint}\n")

    def publish(self, deb):
        self.reprepro("includedeb", "stable", deb)

    def reprepro(self, *arguments):
        run("reprepro", "--silent", "--basedir", self.base, "--outdir", self.published, *arguments,
            env=self.keys.env)

    def pool_file(self, version):
        (path,) = [os.path.join(folder, name) for folder, _, names in os.walk(os.path.join(self.published, "pool"))
                   for name in names if name.startswith(f"velmor-launcher_{version}_")]
        return path


class Nginx:
    def __init__(self, template, prefix, site, port):
        with open(template) as file:
            config = file.read()
        for name, value in {"@LISTEN@": f"listen 127.0.0.1:{port};", "@USER@": run("id", "-un").strip(),
                            "@PREFIX@": prefix, "@SITE@": site}.items():
            config = config.replace(name, value)
        os.makedirs(prefix)
        with open(os.path.join(prefix, "nginx.conf"), "w") as file:
            file.write(config)
        error_log = os.path.join(prefix, "error.log")
        self.process = subprocess.Popen(["nginx", "-p", prefix, "-e", error_log, "-c",
                                         os.path.join(prefix, "nginx.conf")])
        for _ in range(400):
            if self.process.poll() is not None:
                fail("nginx did not start: " + open(error_log).read())
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", port)) == 0:
                    return
            time.sleep(0.025)
        self.stop()
        fail("nginx did not accept connections")

    def stop(self):
        self.process.terminate()
        self.process.wait()


class PrivateApt:
    """apt with a configuration, sources, keys, state and cache of its own."""

    def __init__(self, root, architecture):
        self.root = root
        for folder in ("etc/sources.list.d", "etc/apt.conf.d", "etc/preferences.d", "etc/trusted.gpg.d",
                       "state/lists/partial", "cache/archives/partial", "log", "downloads"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "status"), "w").close()
        config = os.path.join(root, "etc", "apt.conf")
        with open(config, "w") as file:
            file.write(f'''Dir::Etc "{root}/etc/";
Dir::Etc::Parts "{root}/etc/apt.conf.d/";
Dir::State "{root}/state/";
Dir::State::status "{root}/status";
Dir::Cache "{root}/cache/";
Dir::Log "{root}/log/";
APT::Architecture "{architecture}";
APT::Architectures {{ "{architecture}"; }};
APT::Sandbox::User "root";
Debug::NoLocking "true";
Acquire::Languages "none";
Acquire::http::Proxy "DIRECT";
''')
        # Read instead of /etc/apt/apt.conf, and the parts folder it names instead of the machine's.
        self.env = dict(os.environ, APT_CONFIG=config, LC_ALL="C.UTF-8")

    def add_source(self, name, text):
        with open(os.path.join(self.root, "etc", "sources.list.d", name), "w") as file:
            file.write(text)

    def apt(self, *command):
        return attempt(*command, "-o", f"Dir::Etc={self.root}/etc/", "-o", f"Dir::State={self.root}/state/",
                       "-o", f"Dir::Cache={self.root}/cache/", env=self.env, cwd=os.path.join(self.root, "downloads"))

    def update(self):
        return self.apt("apt-get", "update")

    def candidate(self):
        policy = self.apt("apt-cache", "policy", "velmor-launcher").stdout
        found = re.search(r"^\s*Candidate: (\S+)$", policy, flags=re.M)
        return found.group(1) if found else None

    def download(self):
        result = self.apt("apt-get", "download", "velmor-launcher")
        return result, os.path.join(self.root, "downloads")


def expect_accepted(apt, what):
    result = apt.update()
    output = result.stdout + result.stderr
    if result.returncode != 0 or re.search(r"^(W|E): ", output, flags=re.M):
        fail(f"apt did not accept {what}:\n{output}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True, help="the project's source folder")
    parser.add_argument("--version", required=True, help="the project's version")
    parser.add_argument("--nginx-config", required=True, help="tests/support/nginx.conf.in")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="velmor-apt-")
    nginx = keys = None
    try:
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        repository_url = f"http://127.0.0.1:{port}/apt"
        keys = Keys(os.path.join(work, "gnupg"))
        studio, studio_key = keys.make("Velmor Studios test archive", "archive@velmor.invalid")
        stranger, _ = keys.make("Someone else", "someone@elsewhere.invalid")

        deb = build_package(args.source, os.path.join(work, "build"), repository_url, studio_key)
        package_root = os.path.join(work, "package")
        check_package(deb, package_root, repository_url, studio_key)

        architecture = run("dpkg", "--print-architecture").strip()
        check_removal(deb, work, architecture)

        site = os.path.join(work, "site")
        repository = Repository(os.path.join(work, "repository"), os.path.join(site, "apt"), keys)
        repository.sign_with(studio)
        repository.publish(deb)
        nginx = Nginx(args.nginx_config, os.path.join(work, "nginx"), site, port)

        apt = PrivateApt(os.path.join(work, "apt"), architecture)
        # The package's own entry, with its Signed-By in the unpacked package
        # rather than in the machine's /usr/share/keyrings.
        with open(os.path.join(package_root, SOURCE_FILE)) as file:
            entry = file.read().replace(f"Signed-By: /{KEYRING_FILE}", f"Signed-By: {package_root}/{KEYRING_FILE}")
        apt.add_source("velmor-launcher.sources", entry)

        expect_accepted(apt, "the package's own source entry and key")
        if apt.candidate() != args.version:
            fail(f"apt's candidate is {apt.candidate()}, expected the published {args.version}")

        higher = next_version(args.version)
        repository.publish(with_version(deb, higher, work))
        expect_accepted(apt, f"the repository with {higher} published")
        if apt.candidate() != higher:
            fail(f"apt's candidate is {apt.candidate()}, expected the higher {higher}")
        result, downloads = apt.download()
        published = repository.pool_file(higher)
        fetched = os.path.join(downloads, os.path.basename(published))
        if result.returncode != 0 or not os.path.isfile(fetched) or sha256(fetched) != sha256(published):
            fail(f"apt did not download {higher} as published:\n{result.stdout}{result.stderr}")
        os.remove(fetched)
        # A changed byte in the published file: the signed index's digest no longer matches.
        with open(published, "r+b") as file:
            file.seek(os.path.getsize(published) // 2)
            byte = file.read(1)
            file.seek(-1, os.SEEK_CUR)
            file.write(bytes([byte[0] ^ 0xFF]))
        result, _ = apt.download()
        if result.returncode == 0 or "Hash Sum mismatch" not in result.stderr:
            fail(f"apt took a changed package file:\n{result.stdout}{result.stderr}")

        # The next release, in the repository signed by another key: apt
        # keeps the index it had, and a player new to the repository gets none.
        repository.sign_with(stranger)
        repository.publish(with_version(deb, next_version(higher), work))
        newcomer = PrivateApt(os.path.join(work, "new apt"), architecture)
        newcomer.add_source("velmor-launcher.sources", entry)
        for player, candidate, fails in ((apt, higher, False), (newcomer, None, True)):
            result = player.update()
            output = result.stdout + result.stderr
            if f"NO_PUBKEY {stranger[-16:]}" not in output or (result.returncode != 0) != fails:
                fail(f"apt did not refuse the repository signed by another key:\n{output}")
            if player.candidate() != candidate:
                fail(f"after the refusal apt's candidate is {player.candidate()}, expected {candidate}")
        print("PASS: the package's apt source and key, a newer release taken and checked, another key refused")
    finally:
        if nginx:
            nginx.stop()
        if keys:
            keys.stop_agent()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
