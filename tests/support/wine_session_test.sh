#!/usr/bin/env bash
# A session starts with a screen even when a server of its prefix is already
# up without one, as a server started by CTest's test listing is: the
# launcher's message box then shows on the session's display.
#   wine_session_test.sh WINE_RUN MISSING_RUNTIME_TEST LAUNCHER FOLDER
set -uo pipefail
wine_run="$1" missing_runtime_test="$2" launcher="$3" folder="$4"
prefix="$folder/prefix"
rm -rf "$folder"
mkdir -p "$folder"
trap '"$wine_run" "$prefix" --stop; rm -rf "$folder"' EXIT

# A server without a screen that stays up, and the prefix built under it.
env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineserver -p
env -u DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  wine cmd /c exit >"$folder/build.log" 2>&1

"$wine_run" "$prefix" --start || { echo "FAILED: the session did not start" >&2; exit 1; }
"$missing_runtime_test" "$wine_run" "$prefix" "$launcher" "$folder/missing-runtime.png"
