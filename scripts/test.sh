#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: the C++
# tests (the window tests under Xvfb when there is no display), the page's, and
# each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh default

status=0
# A private session bus lets the window tests reach the accessibility bus.
scripts/with-display.sh dbus-run-session -- ctest --preset default || status=1
if [[ -f page/package.json ]]; then
  (cd page && npm test) || status=1
fi
# A short run of each fuzz target, so that a regression on hostile input fails here.
scripts/fuzz.sh 20 || status=1
exit "$status"
