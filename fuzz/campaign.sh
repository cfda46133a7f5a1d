#!/usr/bin/env bash
# A long fuzzing run by hand (not in CI): each target for SECONDS under
# ASan + UBSan, PARALLEL targets at a time, new inputs kept in OUT/corpus/NAME
# (the committed seed corpus stays untouched), crashes in OUT/artifacts.
#
#   fuzz/campaign.sh [SECONDS] [PARALLEL] [TARGET...]
#   env: BUILD (default build/fuzz), OUT (default build/fuzz-campaign)
#
# Prints one line per target from libFuzzer's final statistics: executions,
# coverage, corpus size and the number of crash/leak/timeout/oom artifacts.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-1800}
PARALLEL=${2:-1}
shift $(( $# > 2 ? 2 : $# ))
BUILD=${BUILD:-$ROOT/build/fuzz}
OUT=${OUT:-$ROOT/build/fuzz-campaign}

if [ ! -x "$BUILD/fuzz_read_bmp" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DTINTORA_FUZZ=ON -DTINTORA_SANITIZE=ON >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$ROOT"/fuzz/read_*.cpp "$ROOT"/fuzz/*_reader.cpp "$ROOT"/fuzz/patch_png_dpi.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
mkdir -p "$OUT/artifacts"

one() {
  local name=$1 corpus="$OUT/corpus/$1" log="$OUT/$1.log" started execs=0 left runs=0
  mkdir -p "$corpus"
  : >"$log"
  started=$(date +%s)
  while left=$((SECONDS_EACH - ($(date +%s) - started))); [ "$left" -gt 5 ]; do
    runs=$((runs + 1))
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$BUILD/fuzz_$name" -max_total_time="$left" -rss_limit_mb=2048 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$OUT/artifacts/$name-" \
        "$corpus" "$ROOT/fuzz/corpus/$name" >>"$log" 2>&1 || true
  done
  execs=$(awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}' "$log")
  local cov ft found
  cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -oE 'ft: [0-9]+' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$OUT/artifacts" -name "$name-*" | wc -l)
  printf '%-16s %6ss %12s execs  cov %6s  ft %7s  corpus %6s  artifacts %s  starts %s\n' \
    "$name" "$SECONDS_EACH" "$execs" "${cov:-?}" "${ft:-?}" "$(ls "$corpus" | wc -l)" "$found" "$runs" \
    | tee -a "$OUT/summary.txt"
}

running=0
for t in "${targets[@]}"; do
  one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$PARALLEL" ]; then wait -n; running=$((running - 1)); fi
done
wait
