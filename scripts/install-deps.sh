#!/usr/bin/env bash
# Installs everything the launcher needs to build, run and test on Debian 12.
# Safe to run again: apt-get and npm only add what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev
  default-jdk-headless
  xvfb xauth imagemagick xdotool
  at-spi2-core python3-pyatspi dbus dbus-x11
  chromium fonts-dejavu-core
  openssl           # page tests check stored passwords against the openssl tool
  fonts-urw-base35  # lettering of the page's logo (page/tools/make-images.mjs)
  default-jre       # the demo game client's window (the headless JDK builds it, cannot show it)
  gnome-keyring libsecret-tools  # a real keyring for the stored-password key tests
  curl              # the download benchmark's reference transfers (bench/download.sh)
)

missing=()
for pkg in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi

if [[ -f page/package-lock.json ]]; then
  (cd page && npm ci --no-audit --no-fund --loglevel=error)
fi
