#!/usr/bin/env bash
# A batch of comic pages as loose files against the same pages in a CBZ:
# 200 generated pages (bench/tools/comic_pages.cpp, 1200 x 1700 JPEG), once
# as a folder and once stored in a CBZ, converted to JPEG with two jobs:
#
#   loose:       tintora-cli batch loose OUT --jobs 2
#   cbz:         tintora-cli batch cbz OUT --jobs 2          (pages to a folder)
#   cbz-to-cbz:  tintora-cli batch cbz OUT --jobs 2 --archive cbz
#
# Prints hyperfine's table and each archive run's time over the loose run's
# (1.00 is the same pages per second).
#
# Needs hyperfine, zip and python3 (./scripts/install-deps.sh --bench).
# Env: BUILD (build folder, default build/release), RUNS (default 5),
# PAGES (default 200).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-5}
PAGES=${PAGES:-200}

for tool in hyperfine zip python3 cmake; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora-cli tintora_comic_pages >/dev/null
CLI="$BUILD/tintora-cli"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TINTORA_HOME="$WORK/home"  # the batch log goes here, not beside the program
mkdir -p "$WORK/loose/book" "$WORK/cbz" "$WORK/home"
QT_QPA_PLATFORM=offscreen "$BUILD/tintora_comic_pages" "$WORK/loose/book" "$PAGES" 1200 1700 .jpg >/dev/null 2>&1
(cd "$WORK/loose/book" && zip -q -0 -X "$WORK/cbz/book.cbz" ./*.jpg)

hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/runs.json" \
  -n loose "$CLI batch $WORK/loose $WORK/out-loose --jobs 2" \
  -n cbz "$CLI batch $WORK/cbz $WORK/out-cbz --jobs 2" \
  -n cbz-to-cbz "$CLI batch $WORK/cbz $WORK/out-cbz2 --jobs 2 --archive cbz"

python3 - "$WORK/runs.json" "$PAGES" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
pages = int(sys.argv[2])
for name in ("loose", "cbz", "cbz-to-cbz"):
    print(f"  {name:11s} {pages / runs[name]:6.1f} pages/s   time / loose = {runs[name] / runs['loose']:.3f}")
PY
