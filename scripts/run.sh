#!/usr/bin/env bash
# Installs what is needed, builds the launcher and the local game site, starts
# the site on 127.0.0.1:47800 (the launcher's default site) and the launcher.
# Without a display the launcher runs under Xvfb and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
# Configured once (without the tests, unless scripts/test.sh configured it before);
# after that the build re-runs CMake itself when a CMake file changes, and with
# nothing changed it relinks nothing.
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake --preset default -DVELMOR_BUILD_TESTS=OFF >/dev/null
fi
cmake --build --preset default -j "$(nproc)" --target velmor-launcher velmor-game-site

site_pid=""
cleanup() { [[ -n "$site_pid" ]] && kill "$site_pid" 2>/dev/null || true; }
trap cleanup EXIT
if ! (exec 3<>/dev/tcp/127.0.0.1/47800) 2>/dev/null; then
  # About 1 MB/s, like a modest connection, so that the first download shows its progress.
  build/game-site/velmor-game-site --throttle 1000000 &
  site_pid=$!
  sleep 0.5
fi

if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  build/src/velmor-launcher
else
  echo "No display: running the launcher under Xvfb; a screenshot follows in build/launcher-screenshot.png"
  scripts/with-display.sh bash -c '
    build/src/velmor-launcher &
    launcher=$!
    sleep 10
    import -window root build/launcher-screenshot.png
    echo "Screenshot saved: build/launcher-screenshot.png (the launcher keeps running; Ctrl+C ends it)"
    wait "$launcher"'
fi
