#!/usr/bin/env bash
# Configures and builds the launcher, the local game site and the tests.
# Usage: scripts/build.sh [preset [cmake options...]]
#   preset: default, debug or asan (see CMakePresets.json); the options go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" "${@:2}" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)"
