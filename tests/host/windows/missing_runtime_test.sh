#!/usr/bin/env bash
# Started where no WebView2 runtime is installed (as under wine), the launcher
# tells the player what to install in a message box, waits for it to be
# dismissed, and then ends with status 1 and the same words on standard error.
#   missing_runtime_test.sh WINE_RUN PREFIX LAUNCHER SCREENSHOT
set -uo pipefail
wine_run="$1" prefix="$2" launcher="$3" screenshot="$4"
export DISPLAY=":$(cat "$prefix/display")"
work="$(mktemp -d)"
trap 'kill "$launched" 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

"$wine_run" "$prefix" "$launcher" >"$work/out" 2>"$work/err" &
launched=$!

box="$(timeout 60 xdotool search --sync --name '^Velmor Launcher$' | head -n 1)"
[[ -n "$box" ]] || fail "no window titled \"Velmor Launcher\" within 60 s; the launcher said: $(cat "$work/err")"
# The launcher waits for the player while the box is up.
sleep 1
kill -0 "$launched" 2>/dev/null || fail "the launcher ended before the message was dismissed"
import -display "$DISPLAY" -window root "$screenshot" 2>/dev/null || true

xdotool windowfocus --sync "$box" key --window "$box" Return
for _ in $(seq 300); do kill -0 "$launched" 2>/dev/null || break; sleep 0.1; done
kill -0 "$launched" 2>/dev/null && fail "the launcher still runs 30 s after the message was dismissed"
wait "$launched"
status=$?

expected="error while running the application: The Velmor Launcher needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.

Install the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/ and start the launcher again."
[[ "$status" == 1 ]] || fail "exit status $status, expected 1"
# Text mode writes line ends as CR LF.
[[ "$(tr -d '\r' <"$work/err")" == "$expected" ]] || fail "standard error was: $(cat "$work/err")"
[[ ! -s "$work/out" ]] || fail "standard output was: $(cat "$work/out")"
echo "The missing-runtime message was shown (screenshot: $screenshot) and the launcher ended with status 1."
