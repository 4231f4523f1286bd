#!/usr/bin/env bash
# Download benchmark. On the same client file served by the local game site
# from loopback, compares
#   (a) the launcher's download, verify and store (velmor-download-bench),
#   (b) the same by hand: curl -s -o FILE URL && openssl dgst -sha256 FILE && sync FILE,
#   (c) curl -s -o /dev/null URL alone, the transfer's own limit,
# first unthrottled, then with the site throttled to a fast home connection,
# then, when LARGE_MIB is set (1024 for the 1 GiB case), unthrottled once more
# with a file of that size. Reports the median wall and CPU time of REPEAT
# runs, the ratios, the download's peak resident memory and its progress
# events per second.
#
# usage: bench/download.sh [BUILD_DIR]    (default: build)
# settings: SIZE_MIB=256 THROTTLE_BYTES=20000000 REPEAT=3 LARGE_MIB=0 (off)
set -euo pipefail

build_dir=${1:-build}
size_mib=${SIZE_MIB:-256}
throttle_bytes=${THROTTLE_BYTES:-20000000}
repeat=${REPEAT:-3}
large_mib=${LARGE_MIB:-0}
site_program=$build_dir/game-site/velmor-game-site
driver=$build_dir/bench/velmor-download-bench
for program in "$site_program" "$driver"; do
  [[ -x $program ]] || { echo "missing $program: build the targets velmor-game-site and velmor-download-bench" >&2; exit 2; }
done
for tool in curl openssl sync; do command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }; done

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-bench-XXXXXX")
site_pid=
cleanup() {
  [[ -n $site_pid ]] && kill "$site_pid" 2>/dev/null && wait "$site_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

version=bench
mkdir -p "$work/content/download/standalone"
client=$work/content/download/standalone/$version

# Puts a client of random bytes on the site: SIZE_MIB.
make_client() {
  size_mib=$1
  head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$client"
  size=$(stat -c %s "$client")
  hash=$(sha256sum "$client" | cut -d' ' -f1)
}
make_client "$size_mib"

start_site() {
  "$site_program" --http-port 0 --https-port 0 --content "$work/content" "$@" > "$work/site.out" 2> "$work/site.log" &
  site_pid=$!
  for _ in $(seq 100); do
    [[ -s $work/site.out ]] && break
    sleep 0.05
  done
  origin=$(head -n 1 "$work/site.out")
  [[ -n $origin ]] || { echo "the game site did not start:" >&2; cat "$work/site.log" >&2; exit 1; }
}

stop_site() {
  kill "$site_pid"
  wait "$site_pid" 2>/dev/null || true
  site_pid=
}

# Runs a command once under bash's `time`; appends "wall cpu" to the named list.
timed() {
  local list=$1; shift
  local TIMEFORMAT='%R %U %S'
  { time "$@" > "$work/last.out" 2> "$work/last.err"; } 2> "$work/last.time" ||
    { echo "failed: $*" >&2; cat "$work/last.err" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/last.time" >> "$work/$list"
}

median() { # list column
  sort -n -k"$2" "$work/$1" | awk -v column="$2" '{ values[NR] = $column } END { print values[int((NR + 1) / 2)] }'
}

by_hand() {
  curl -s -o "$1" "$2" && openssl dgst -sha256 "$1" && sync "$1"
}

run_round() {
  local label=$1 url
  url=$origin/download/standalone/$version
  rm -f "$work"/a "$work"/b "$work"/c "$work/driver.out"
  for _ in $(seq "$repeat"); do
    rm -rf "$work/launcher" && mkdir "$work/launcher"
    timed a "$driver" "$origin" "$work/launcher" "$version" "$size" "$hash"
    cat "$work/last.out" >> "$work/driver.out"
    cmp -s "$client" "$work/launcher/client.jar" || { echo "(a) stored a different file" >&2; exit 1; }

    rm -f "$work/by-hand.jar"
    timed b by_hand "$work/by-hand.jar" "$url"
    timed c curl -s -o /dev/null "$url"
  done
  rm -f "$work/by-hand.jar"

  local a_wall a_cpu b_wall b_cpu c_wall c_cpu
  a_wall=$(median a 1) a_cpu=$(median a 2)
  b_wall=$(median b 1) b_cpu=$(median b 2)
  c_wall=$(median c 1) c_cpu=$(median c 2)
  echo
  echo "== $label: $size_mib MiB from $origin, median of $repeat runs"
  printf '%-44s %8s %8s\n' "" "wall s" "CPU s"
  printf '%-44s %8s %8s\n' "(a) launcher: download, verify, store" "$a_wall" "$a_cpu"
  printf '%-44s %8s %8s\n' "(b) curl -o FILE && openssl dgst && sync" "$b_wall" "$b_cpu"
  printf '%-44s %8s %8s\n' "(c) curl -o /dev/null" "$c_wall" "$c_cpu"
  awk -v a="$a_wall" -v b="$b_wall" -v c="$c_wall" \
    'BEGIN { printf "(a)/(b) wall: %.3f    (a)/(c) wall: %.3f\n", a / b, a / c }'
  # The driver's own figures, worst of the runs.
  awk -v file_mib="$size_mib" '{
      for (i = 1; i <= NF; i++) { split($i, pair, "="); value[pair[1]] = pair[2] }
      if (value["peak_rss_mib"] > rss) rss = value["peak_rss_mib"]
      if (value["events_per_second"] > rate) rate = value["events_per_second"]
      if (value["busiest_second"] > busiest) busiest = value["busiest_second"]
      events = value["events"]
    } END {
      printf "(a) peak resident memory: %.1f MiB for a %d MiB file\n", rss, file_mib
      printf "(a) progress events: %d in the last run, %.1f per second on average, at most %d in any one second\n",
        events, rate, busiest
    }' "$work/driver.out"
}

start_site
run_round "unthrottled"
stop_site

start_site --throttle "$throttle_bytes"
run_round "throttled to $throttle_bytes bytes/s"
stop_site

if (( large_mib > 0 )); then
  make_client "$large_mib"
  start_site
  run_round "unthrottled, large file"
  stop_site
fi
