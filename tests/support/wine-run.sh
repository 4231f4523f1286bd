#!/usr/bin/env bash
# Runs a Windows program under wine in the build's private prefix:
#   wine-run.sh PREFIX program.exe [arguments...]   runs it, with its output and exit status
#   wine-run.sh PREFIX --start                      starts the prefix's wine server for a test run
#   wine-run.sh PREFIX --stop                       ends that server (and only that one)
# The server stays up between programs, so that each one starts warm. A run
# has a screen of its own, an Xvfb display started with the server: wine's
# desktop takes its display when the server starts, and windows such as
# message boxes need one. Its number is in PREFIX/display. Wine's
# output never goes to a pipe: programs it starts in the background would
# inherit the pipe and keep the reader waiting, so it goes to files first.
# A run that fails without printing anything gets one line on standard error
# that says so and how long wine ran.
set -uo pipefail
prefix="$(realpath -m "$1")"  # wine takes absolute prefixes only
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# Non-ASCII file names need a UTF-8 locale; no mono or gecko prompt on a new prefix.
export LANG=C.UTF-8
unset LC_ALL
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$prefix"

stop_screen() {
  if [[ -f "$prefix/display.pid" ]]; then
    kill "$(cat "$prefix/display.pid")" 2>/dev/null
    rm -f "$prefix/display.pid" "$prefix/display"
  fi
}

# Ends the prefix's server and its programs, and waits until it is gone.
end_server() {
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
}

case "${1:-}" in
  --start)
    logs="$prefix/session.log"
    # A server of the prefix may still be up: one that CTest's test listing
    # started without a screen lingers a few seconds, and one left by a run
    # that was cut off stays. Wine keeps the display a server started with,
    # and `wineserver -p` would keep that server, so end it and wait for it.
    end_server
    stop_screen
    Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$prefix/display" >"$prefix/display.log" 2>&1 &
    echo $! >"$prefix/display.pid"
    for _ in $(seq 100); do [[ -s "$prefix/display" ]] && break; sleep 0.1; done
    export DISPLAY=":$(cat "$prefix/display")"
    wineserver -p >"$logs" 2>&1
    # The first program of a new prefix builds it; do that now, not inside a test.
    wine cmd /c exit >>"$logs" 2>&1
    exit 0
    ;;
  --stop)
    end_server
    stop_screen
    exit 0
    ;;
esac
[[ -s "$prefix/display" ]] && export DISPLAY=":$(cat "$prefix/display")"

output="$(mktemp "$prefix/run-XXXXXX.out")"
errors="$(mktemp "$prefix/run-XXXXXX.err")"
trap 'rm -f "$output" "$errors"' EXIT
started=$EPOCHREALTIME
wine "$@" >"$output" 2>"$errors" </dev/null
status=$?
ended=$EPOCHREALTIME
cat "$output"
# Wine's own notices about the missing 32-bit half say nothing about the program.
grep -v -e 'wine32 is missing' -e 'multiarch' -e 'dpkg --add-architecture' -e 'apt-get update' \
  -e 'apt-get install wine32' -e '^$' "$errors" >&2
said_nothing=$?  # grep selected no line
# A failure without a word leaves a test's log empty. How long wine ran tells a
# program that failed from a start that never reached it (a warm start alone
# takes about a tenth of a second).
if [[ $status != 0 && $said_nothing == 1 && ! -s "$output" ]]; then
  awk -v program="$1" -v status="$status" -v from="$started" -v to="$ended" 'BEGIN {
    printf "wine-run.sh: %s ended with status %d after %.2f s and printed nothing\n", program, status, to - from }' >&2
fi
exit "$status"
