#!/usr/bin/env bash
# Configures and builds the launcher, the local game site and the tests.
# Usage: scripts/build.sh [preset]   (default, debug or asan; see CMakePresets.json)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
