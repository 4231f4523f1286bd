#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang-19) and runs each for
# the given number of seconds (default 60), starting from the seed corpus in
# fuzz/corpus. Inputs that found new paths stay in build-fuzz/corpus for the
# next run. Fails when any target finds a crash, a leak or a broken rule.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
[[ -f build-fuzz/CMakeCache.txt ]] || cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

status=0
for seeds in fuzz/corpus/*/; do
  target="$(basename "$seeds")"
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus" build-fuzz/findings
  log="build-fuzz/$target.log"
  if "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1 "$corpus" "$seeds" >"$log" 2>&1; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "$target: ${seconds} s, ${runs:-?} inputs, no finding"
  else
    echo "$target: FINDING (see $log and build-fuzz/findings/)"
    tail -n 30 "$log"
    status=1
  fi
done
exit "$status"
