#!/usr/bin/env bash
# Flaky-network download benchmark. The launcher's download (velmor-download-bench,
# with the real retry schedule) of a SIZE_MIB client from the local game site,
# throttled to THROTTLE_BYTES a second, through a loopback relay
# (bench/reset_relay.py) that counts the bytes it hands to the launcher:
#   uncut  the relay passes everything: the time to beat;
#   cut    the relay resets the connection after every RESET_MIB MiB: the
#          download must finish in the same call, moving little more than the
#          file and taking little longer than uncut;
#   kill   the download is killed with SIGKILL once half the file has arrived;
#          the next start must move only the rest;
#   hopeless  the site ignores Range and cuts every answer half way, so no
#          attempt after the first keeps a new byte: the download must give
#          up on its own; reports how long the player waits for "Download
#          failed" and how large launcher.log grows (a download still going
#          after HOPELESS_LIMIT seconds is stopped and reported as such).
# Reports the ratios, the retries logged and the peak resident memory.
#
# usage: bench/flaky-download.sh [BUILD_DIR]    (default: build)
# settings: SIZE_MIB=256 RESET_MIB=64 THROTTLE_BYTES=20000000 HOPELESS_LIMIT=600
set -euo pipefail

build_dir=${1:-build}
size_mib=${SIZE_MIB:-256}
reset_mib=${RESET_MIB:-64}
throttle_bytes=${THROTTLE_BYTES:-20000000}
hopeless_limit=${HOPELESS_LIMIT:-600}
site_program=$build_dir/game-site/velmor-game-site
driver=$build_dir/bench/velmor-download-bench
relay_program=$(dirname "$0")/reset_relay.py
for program in "$site_program" "$driver"; do
  [[ -x $program ]] || { echo "missing $program: build the targets velmor-game-site and velmor-download-bench" >&2; exit 2; }
done
python=$(command -v /usr/bin/python3 || command -v python3) || { echo "missing python3" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-flaky-bench-XXXXXX")
site_pid= relay_pid= driver_pid=
cleanup() {
  for pid in $driver_pid $relay_pid $site_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

version=bench
mkdir -p "$work/content/download/standalone"
client=$work/content/download/standalone/$version
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$client"
size=$(stat -c %s "$client")
hash=$(sha256sum "$client" | cut -d' ' -f1)

"$site_program" --http-port 0 --https-port 0 --content "$work/content" --throttle "$throttle_bytes" \
  > "$work/site.out" 2> "$work/site.log" &
site_pid=$!
for _ in $(seq 100); do [[ -s $work/site.out ]] && break; sleep 0.05; done
site_port=$(head -n 1 "$work/site.out" | sed 's/.*://')
[[ -n $site_port ]] || { echo "the game site did not start:" >&2; cat "$work/site.log" >&2; exit 1; }

# Starts a relay to the site that resets after RESET_BYTES (0: never); sets relay_origin.
start_relay() {
  rm -f "$work/relay.out" "$work/relay.count"
  "$python" "$relay_program" "$site_port" "$1" "$work/relay.count" > "$work/relay.out" &
  relay_pid=$!
  for _ in $(seq 100); do [[ -s $work/relay.out ]] && break; sleep 0.05; done
  relay_origin=http://127.0.0.1:$(head -n 1 "$work/relay.out")
}

stop_relay() {
  kill "$relay_pid"
  wait "$relay_pid" 2>/dev/null || true
  relay_pid=
}

relayed_bytes() { cat "$work/relay.count"; }

now() { date +%s.%N; }

# Runs the download into a fresh game folder (unless KEEP is given); sets elapsed.
download() {
  [[ ${2:-} == keep ]] || { rm -rf "$work/launcher" && mkdir "$work/launcher"; }
  local started
  started=$(now)
  "$driver" "$1" "$work/launcher" "$version" "$size" "$hash" > "$work/driver.out" 2> "$work/driver.err" ||
    { echo "the download failed: $(cat "$work/driver.err")" >&2; exit 1; }
  elapsed=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }')
  cmp -s "$client" "$work/launcher/client.jar" || { echo "the launcher stored a different file" >&2; exit 1; }
}

retries_logged() { grep -c 'Download interrupted' "$work/launcher/launcher.log" 2>/dev/null || true; }

start_relay 0
download "$relay_origin"
uncut_wall=$elapsed uncut_bytes=$(relayed_bytes)
stop_relay

start_relay $((reset_mib * 1024 * 1024))
download "$relay_origin"
cut_wall=$elapsed cut_bytes=$(relayed_bytes) cut_retries=$(retries_logged)
cut_rss=$(sed 's/.*peak_rss_mib=\([0-9.]*\).*/\1/' "$work/driver.out")
stop_relay

# Killed half way, then started again.
start_relay 0
rm -rf "$work/launcher" && mkdir "$work/launcher"
"$driver" "$relay_origin" "$work/launcher" "$version" "$size" "$hash" > /dev/null 2>&1 &
driver_pid=$!
while (( $(stat -c %s "$work/launcher/client.jar.partial" 2>/dev/null || echo 0) < size / 2 )); do sleep 0.02; done
kill -KILL "$driver_pid"
wait "$driver_pid" 2>/dev/null || true
driver_pid=
held_at_kill=$(stat -c %s "$work/launcher/client.jar.partial")
stop_relay
start_relay 0
download "$relay_origin" keep
restart_bytes=$(relayed_bytes) restart_wall=$elapsed
stop_relay

# A site that ignores Range and cuts every answer half way: the download must give up.
start_relay 0
rm -rf "$work/launcher" && mkdir "$work/launcher"
started=$(now)
hopeless_status=0
timeout --signal=KILL "$hopeless_limit" "$driver" "$relay_origin/modes/ignore-range/modes/cut-after/$((size / 2))" \
  "$work/launcher" "$version" "$size" "$hash" > /dev/null 2> "$work/driver.err" || hopeless_status=$?
hopeless_wall=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
hopeless_bytes=$(relayed_bytes)
hopeless_retries=$(retries_logged)
hopeless_log=$(stat -c %s "$work/launcher/launcher.log" 2>/dev/null || echo 0)
stop_relay
case $hopeless_status in
  1) hopeless_end="gave up: $(sed 's/^download failed: //' "$work/driver.err")" ;;
  137) hopeless_end="still going after $hopeless_limit s, stopped" ;;
  *) echo "the hopeless download ended with status $hopeless_status: $(cat "$work/driver.err")" >&2; exit 1 ;;
esac

echo
echo "== $size_mib MiB at $throttle_bytes bytes/s through a loopback relay"
printf '%-58s %8s %10s\n' "" "wall s" "MiB moved"
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
printf '%-58s %8s %10s\n' "uncut" "$uncut_wall" "$(mib "$uncut_bytes")"
printf '%-58s %8s %10s\n' "reset every $reset_mib MiB ($cut_retries retries logged)" "$cut_wall" "$(mib "$cut_bytes")"
printf '%-58s %8s %10s\n' "next start after SIGKILL at $(mib "$held_at_kill") MiB" "$restart_wall" "$(mib "$restart_bytes")"
awk -v size="$size" -v uw="$uncut_wall" -v cw="$cut_wall" -v cb="$cut_bytes" -v rb="$restart_bytes" -v rss="$cut_rss" 'BEGIN {
  printf "cut: bytes moved / file size %.3f (at most 1.05), wall / uncut wall %.3f (at most 1.3)\n", cb / size, cw / uw
  printf "next start after the kill: bytes moved / file size %.3f (at most 0.55)\n", rb / size
  printf "peak resident memory of the cut download: %.1f MiB (under 64)\n", rss
}'
echo
echo "== a site that ignores Range and cuts every answer at $(mib $((size / 2))) MiB"
echo "the player waits $hopeless_wall s; $hopeless_end"
echo "launcher.log: $hopeless_log bytes, $hopeless_retries retries logged; $(mib "$hopeless_bytes") MiB moved"
