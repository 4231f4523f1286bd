#!/usr/bin/env bash
# What the launcher costs while it sits open: starts it against the local game
# site in a fresh launcher folder, lets the start-up finish, then reports the
# CPU time used over a quiet period and the memory (PSS) of the launcher and
# its WebKit processes. Runs under Xvfb when there is no display.
#
# usage: bench/window_idle.sh [BUILD_DIR]    (default: build)
# settings: SETTLE_SECONDS=8 MEASURE_SECONDS=10
set -euo pipefail

build_dir=$(realpath "${1:-build}")
settle=${SETTLE_SECONDS:-8}
measure=${MEASURE_SECONDS:-10}
launcher=$build_dir/src/velmor-launcher
site=$build_dir/game-site/velmor-game-site
for program in "$launcher" "$site"; do
  [[ -x $program ]] || { echo "missing $program: build the project first" >&2; exit 2; }
done
if (exec 3<>/dev/tcp/127.0.0.1/47800) 2>/dev/null; then
  echo "port 47800 is taken: stop the local game site first" >&2
  exit 2
fi

measure_script=$(cat <<'INNER'
set -euo pipefail
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-idle-XXXXXX")
"$SITE" >/dev/null 2>&1 &
site_pid=$!
cp "$LAUNCHER" "$work/velmor-launcher"
touch "$work/portable.txt"  # keeps the game files in $work, not in the data home
XDG_CONFIG_HOME=$work/config "$work/velmor-launcher" >/dev/null 2>&1 &
launcher_pid=$!
trap 'kill $launcher_pid $site_pid 2>/dev/null || true; rm -rf "$work"' EXIT
sleep "$SETTLE"

# The launcher and the WebKit processes it started (its descendants).
family() {
  local pids=($launcher_pid) queue=($launcher_pid)
  while ((${#queue[@]})); do
    local next=()
    for pid in "${queue[@]}"; do
      for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do pids+=("$child"); next+=("$child"); done
    done
    queue=("${next[@]}")
  done
  echo "${pids[@]}"
}
cpu_ticks() {
  local total=0
  for pid in $(family); do
    read -r -a stat < /proc/"$pid"/stat 2>/dev/null || continue
    total=$((total + stat[13] + stat[14]))
  done
  echo "$total"
}
before=$(cpu_ticks)
sleep "$MEASURE"
after=$(cpu_ticks)
ticks_per_second=$(getconf CLK_TCK)
pss_kib=0
for pid in $(family); do
  kib=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || echo 0)
  pss_kib=$((pss_kib + ${kib:-0}))
done
awk -v ticks="$((after - before))" -v hz="$ticks_per_second" -v seconds="$MEASURE" -v pss="$pss_kib" -v count="$(family | wc -w)" 'BEGIN {
  printf "idle CPU: %.2f cores (%.1f CPU seconds over %d s)\n", ticks / hz / seconds, ticks / hz, seconds
  printf "memory: %.0f MiB PSS over %d processes\n", pss / 1024, count
}'
INNER
)

export LAUNCHER=$launcher SITE=$site SETTLE=$settle MEASURE=$measure
"$(dirname "$0")/../scripts/with-display.sh" bash -c "$measure_script"
