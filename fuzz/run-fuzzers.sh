#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds (default 20), one
# after the other, each from its seed corpus fuzz/corpus/<name> (target
# fuzz_<name>). Inputs that reach new code are kept in
# build-fuzz/corpus/<name>; an input that breaks a target is written to
# build-fuzz/artifacts/ and the script fails once every target has run.
# Expects the targets built: cmake --preset fuzz && cmake --build --preset fuzz
set -uo pipefail

seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
failed=()

for seeds in "$root"/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  target=$build/fuzz/fuzz_$name
  corpus=$build/corpus/$name
  mkdir -p "$corpus" "$build/artifacts"
  log=$build/fuzz_$name.log
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/fuzz_$name-" \
    "$corpus" "$seeds" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ $status -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds}s, no failure"
  else
    echo "fuzz_$name: FAILED (exit $status), see $log"
    grep -E 'property broken|ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -20
    failed+=("fuzz_$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]}"
  exit 1
fi
