#!/usr/bin/env bash
# What the open launcher costs and how fast it starts, beside Chromium showing
# the same page files. In one run, under Xvfb when there is no display:
#   - CPU at rest with the window in front, and behind a plain window that
#     takes the focus (it stands in for the game), for the launcher against the
#     local game site and for Chromium in app mode on the build's page files
#     (browser preview mode) from a loopback server; memory (PSS) of each with
#     all its processes; each measured ROUNDS times, one after the other;
#   - the launcher's start-up over STARTS starts with the client installed
#     (nothing to download): exec to its first log line and to
#     "=== Launcher Initialization Complete ===" (from the log lines' own
#     time stamps);
#     With COMPARE_LAUNCHER (the path of another build's velmor-launcher) the
#     two launchers are started in turn, start by start, and reported apart;
#   - the bridge round trip of write_log in a real window (velmor-bridge-bench).
# CPU is utime + stime of a process and its descendants; PSS is the sum of
# Pss: in /proc/PID/smaps_rollup. The machine may be shared: read the ratios,
# and the ranges over the rounds.
#
# usage: bench/window.sh [BUILD_DIR]    (default: build)
# settings: ROUNDS=2 STARTS=5 SETTLE_SECONDS=8 MEASURE_SECONDS=10 BRIDGE_CALLS=500 COMPARE_LAUNCHER=
#           (ROUNDS=0 leaves out the measures at rest)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(realpath "${1:-build}")
export ROUNDS=${ROUNDS:-2} STARTS=${STARTS:-5} SETTLE_SECONDS=${SETTLE_SECONDS:-8}
export MEASURE_SECONDS=${MEASURE_SECONDS:-10} BRIDGE_CALLS=${BRIDGE_CALLS:-500}
[[ -n ${COMPARE_LAUNCHER:-} ]] && COMPARE_LAUNCHER=$(realpath "$COMPARE_LAUNCHER")
export COMPARE_LAUNCHER=${COMPARE_LAUNCHER:-}

launcher=$build_dir/src/velmor-launcher
site=$build_dir/game-site/velmor-game-site
stand_in=$build_dir/bench/velmor-stand-in-game
bridge_bench=$build_dir/bench/velmor-bridge-bench
page_files=$build_dir/page-dist
for needed in "$launcher" "$site" "$stand_in" "$bridge_bench" "$page_files/index.html" $COMPARE_LAUNCHER; do
  [[ -e $needed ]] || { echo "missing $needed: build the project first" >&2; exit 2; }
done
command -v chromium >/dev/null || { echo "chromium is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }

# The launcher reaches the game site its build names.
site_url=$(sed -n 's/^VELMOR_SITE_URL:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
site_port=${site_url##*:}
site_port=${site_port%%/*}
if (exec 3<>"/dev/tcp/127.0.0.1/$site_port") 2>/dev/null; then
  echo "port $site_port is taken: stop the local game site first" >&2
  exit 2
fi

# Both run as in a desktop session: on a session bus with an accessibility
# bus, here private ones, with no Secret Service (and no keyring touched).
if [[ -z ${VELMOR_WINDOW_BENCH_DISPLAY:-} ]]; then
  export VELMOR_WINDOW_BENCH_DISPLAY=1
  exec "$here/../scripts/with-display.sh" "$here/../tests/support/private-keyring.sh" absent "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-window-bench-XXXXXX")
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- measuring a process and its descendants ----

family() {
  local pids=("$1") queue=("$1")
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
  local total=0 stat
  for pid in $(family "$1"); do
    read -r -a stat < /proc/"$pid"/stat 2>/dev/null || continue
    total=$((total + stat[13] + stat[14]))
  done
  echo "$total"
}

# Cores used over MEASURE_SECONDS.
cores() {
  local before after
  before=$(cpu_ticks "$1")
  sleep "$MEASURE_SECONDS"
  after=$(cpu_ticks "$1")
  awk -v ticks="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$MEASURE_SECONDS" \
    'BEGIN { printf "%.3f", ticks / hz / s }'
}

pss_mib() {
  local total=0 kib
  for pid in $(family "$1"); do
    kib=$(awk '/^Pss:/ { print $2 }' /proc/"$pid"/smaps_rollup 2>/dev/null || true)
    total=$((total + ${kib:-0}))
  done
  echo $((total / 1024))
}

# front behind pss processes, for the program at rest under PID.
measure_at_rest() {
  local pid=$1 front behind pss count game
  front=$(cores "$pid")
  pss=$(pss_mib "$pid")
  count=$(family "$pid" | wc -w)
  "$stand_in" $((MEASURE_SECONDS + 10)) >/dev/null 2>&1 &
  game=$!
  sleep 2
  behind=$(cores "$pid")
  kill "$game" 2>/dev/null || true
  wait "$game" 2>/dev/null || true
  echo "$front $behind $pss $count"
}

# ---- the programs ----

"$site" --http-port "$site_port" --https-port 0 >/dev/null 2>&1 &
started+=($!)

node --input-type=module -e "
  import { startStaticServer } from '$here/../page/tools/static-server.mjs';
  const server = await startStaticServer(process.argv[1]);
  console.log(server.url);
" "$page_files" >"$work/page-server" 2>&1 &
started+=($!)
for _ in $(seq 100); do [[ -s $work/page-server ]] && break; sleep 0.1; done
page_url=$(head -n1 "$work/page-server")/index.html

complete_line='=== Launcher Initialization Complete ==='

# Starts a copy of the launcher (the build's, or the executable given third)
# in its own folder (its game and data folders with it), a fresh one unless
# the second argument is "again"; prints its pid once the page has finished
# its start-up. A copy started again finds the client it downloaded before and
# its log emptied.
start_launcher() {
  local folder=$work/launcher-$1
  if [[ ${2:-} == again ]]; then
    rm -f "$folder/launcher.log"
  else
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "${3:-$launcher}" "$folder/velmor-launcher"
    touch "$folder/portable.txt"  # keeps the game folder, and launcher.log, beside the copy
  fi
  date +%s.%N >"$folder/exec-time"
  XDG_CONFIG_HOME=$folder/config "$folder/velmor-launcher" >/dev/null 2>&1 &
  local pid=$!
  started+=("$pid")
  for _ in $(seq 600); do
    grep -qF "$complete_line" "$folder/launcher.log" 2>/dev/null && break
    sleep 0.1
  done
  echo "$pid"
}

log_time() {
  date -d "$(sed -n "$2" "$1" | sed 's/^\[\([^]]*\)\].*/\1/')" +%s.%N
}

start_chromium() {
  chromium --app="$page_url" --user-data-dir="$work/chromium-$1" --window-size=1280,720 --window-position=160,90 \
    --no-sandbox --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync --password-store=basic >/dev/null 2>&1 &
  started+=($!)
  echo $!
}

# Stops a program and waits (up to 5 s) until it is gone or a zombie.
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for _ in $(seq 50); do
    [[ -r /proc/$1/stat && $(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) != Z ]] || break
    sleep 0.1
  done
}

# ---- at rest, side by side ----

results=$work/at-rest
for round in $(seq "$ROUNDS"); do
  pid=$(start_launcher "rest-$round")
  sleep "$SETTLE_SECONDS"
  echo "launcher $(measure_at_rest "$pid")" >>"$results"
  stop "$pid"

  pid=$(start_chromium "$round")
  sleep $((SETTLE_SECONDS + 4))
  echo "chromium $(measure_at_rest "$pid")" >>"$results"
  stop "$pid"
done

# ---- start-up, with nothing to download ----

# The build's launcher and, with COMPARE_LAUNCHER, the other one, each in a
# folder of its own. The first start of each downloads the client; the
# measured ones find it installed. They take turns, in alternating order, so
# that both meet the same load of the machine.
launchers=(build)
stop "$(start_launcher start-build)"
if [[ -n $COMPARE_LAUNCHER ]]; then
  launchers+=(compare)
  stop "$(start_launcher start-compare "" "$COMPARE_LAUNCHER")"
fi
for run in $(seq "$STARTS"); do
  order=("${launchers[@]}")
  ((run % 2 == 0)) && order=($(printf '%s\n' "${launchers[@]}" | tac))
  for name in "${order[@]}"; do
    folder=$work/launcher-start-$name
    stop "$(start_launcher "start-$name" again)"
    if ! grep -qF "$complete_line" "$folder/launcher.log" 2>/dev/null; then
      echo "start $run of the $name launcher did not complete its start-up within 60 s" >&2
      continue
    fi
    exec_time=$(cat "$folder/exec-time")
    first=$(log_time "$folder/launcher.log" 1p)
    complete=$(log_time "$folder/launcher.log" "/$complete_line/p")
    awk -v e="$exec_time" -v f="$first" -v c="$complete" 'BEGIN { printf "%.3f %.3f\n", f - e, c - e }' \
      >>"$work/startups-$name"
  done
done

# ---- bridge round trip ----

mkdir -p "$work/bridge"
cp "$bridge_bench" "$work/bridge/"
touch "$work/bridge/portable.txt"
bridge=$("$work/bridge/velmor-bridge-bench" "$BRIDGE_CALLS" 2>/dev/null || echo "bridge benchmark failed")

# ---- report ----

[[ -s $results ]] && awk -v rounds="$ROUNDS" '
  function span(lo, hi, format) { return lo == hi ? sprintf(format, lo) : sprintf(format "-" format, lo, hi) }
  function note(key, value) {
    if (!(key in low) || value < low[key]) low[key] = value
    if (!(key in high) || value > high[key]) high[key] = value
  }
  $1 == "launcher" { n++; l_front[n] = $2; l_behind[n] = $3; l_pss[n] = $4; note("lp", $5)
                     note("lf", $2); note("lb", $3); note("lm", $4) }
  $1 == "chromium" { m++; c_front[m] = $2; c_behind[m] = $3; c_pss[m] = $4; note("cp", $5)
                     note("cf", $2); note("cb", $3); note("cm", $4) }
  END {
    for (i = 1; i <= n && i <= m; i++) {
      if (c_front[i] > 0) note("rf", l_front[i] / c_front[i])
      if (c_pss[i] > 0) note("rm", l_pss[i] / c_pss[i])
    }
    printf "at rest, %d rounds (ranges)        launcher        Chromium        launcher/Chromium\n", rounds
    printf "CPU, window in front (cores)       %-15s %-15s %s\n", span(low["lf"], high["lf"], "%.2f"), span(low["cf"], high["cf"], "%.2f"), span(low["rf"], high["rf"], "%.2f")
    printf "CPU, stand-in game in front        %-15s %-15s\n", span(low["lb"], high["lb"], "%.3f"), span(low["cb"], high["cb"], "%.2f")
    printf "memory, PSS (MiB)                  %-15s %-15s %s\n", span(low["lm"], high["lm"], "%d"), span(low["cm"], high["cm"], "%d"), span(low["rm"], high["rm"], "%.2f")
    printf "processes                          %-15s %-15s\n", span(low["lp"], high["lp"], "%d"), span(low["cp"], high["cp"], "%d")
  }' "$results"

for name in "${launchers[@]}"; do
  startups=$work/startups-$name
  [[ -s $startups ]] || continue
  label="start-up, $(wc -l <"$startups") starts"
  [[ $name == compare ]] && label="$label of $COMPARE_LAUNCHER"
  [[ $name == build && -n $COMPARE_LAUNCHER ]] && label="$label of $launcher"
  sort -n -k1,1 "$startups" | awk -v label="$label" '{ first[NR] = $1 } END {
    printf "%s: exec to first log line: median %.2f s (%.2f-%.2f)\n", label, first[int((NR + 1) / 2)], first[1], first[NR] }'
  sort -n -k2,2 "$startups" | awk -v label="$label" '{ done[NR] = $2 } END {
    printf "%s: exec to initialization complete: median %.2f s (%.2f-%.2f)\n", label, done[int((NR + 1) / 2)], done[1], done[NR] }'
done
echo "bridge: $bridge"
