#!/usr/bin/env bash
# `tintora-cli list` against `ls -v` (GNU version sort) on one folder of
# 20,000 empty page files, both printing to /dev/null. ls sorts names only and
# prints no folder; ours prints full paths in natural order.
#
# hyperfine when installed, else a loop timed by the shell. Env: BUILD (build
# folder, default build/release), RUNS (default 10), PAGES (default 20000).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-10}
PAGES=${PAGES:-20000}
CLI="$BUILD/tintora-cli"

if [ ! -x "$CLI" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target tintora-cli >/dev/null
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
DIR="$WORK/pages"
mkdir "$DIR"
seq 1 "$PAGES" | shuf --random-source=<(yes) | sed "s|.*|$DIR/page&.jpg|" | xargs touch

count=$("$CLI" list "$DIR" | wc -l)
[ "$count" -eq "$PAGES" ] || { echo "tintora-cli listed $count of $PAGES files" >&2; exit 1; }

if command -v hyperfine >/dev/null && command -v python3 >/dev/null; then
  hyperfine --warmup 3 --runs "$RUNS" --style basic --export-json "$WORK/list.json" \
    -n ours "$CLI list $DIR" -n ls-v "ls -v $DIR"
  python3 - "$WORK/list.json" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"ours/ls-v = {runs['ours'] / runs['ls-v']:.2f}")
PY
else
  timeit() {  # label command...
    local start end
    "${@:2}" >/dev/null
    start=$(date +%s%N)
    for _ in $(seq "$RUNS"); do "${@:2}" >/dev/null; done
    end=$(date +%s%N)
    echo $(( (end - start) / RUNS / 1000 ))
  }
  ours=$(timeit ours "$CLI" list "$DIR")
  peer=$(timeit ls-v ls -v "$DIR")
  echo "ours: $ours us, ls -v: $peer us, ours/ls-v = $(awk "BEGIN{printf \"%.2f\", $ours/$peer}")"
fi
