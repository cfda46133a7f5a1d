#!/usr/bin/env bash
# tintora-cli against libjpeg-turbo's own programs on one generated A4 colour
# page (2480 x 3508), both sides using the same libjpeg-turbo:
#   reading:  tintora-cli info page.jpg     vs  djpeg -outfile /dev/null page.jpg
#   writing:  tintora-cli enhance page.bmp out.jpg (quality 70, the default set)
#             vs  cjpeg -progressive -optimize -quality 70 -outfile out.jpg page.bmp
# page.jpg is written by tintora-cli at quality 70 from a BMP of the scan-like
# page of bench/bench_page.h (made by page_tool and cjpeg).
#
# Needs hyperfine, python3 and libjpeg-turbo-progs. Env: BUILD (build folder,
# default build/release), RUNS (hyperfine runs, default 10).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-10}

for tool in djpeg cjpeg hyperfine python3 cmake; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora-cli tintora_page_tool >/dev/null
CLI="$BUILD/tintora-cli"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tintora_page_tool" make "$WORK/page.ppm"
# A lossless BMP of the page: cjpeg reads PPM, djpeg writes BMP; go through a
# quality-100 JPEG and let tintora-cli write the BMP and the quality-70 page.
cjpeg -quality 100 -sample 1x1 -outfile "$WORK/master.jpg" "$WORK/page.ppm"
"$CLI" enhance "$WORK/master.jpg" "$WORK/page.bmp"
"$CLI" enhance "$WORK/page.bmp" "$WORK/page.jpg"
"$CLI" info "$WORK/page.jpg"

# ratio JSON PEER : mean time of "ours" divided by the peer's.
ratio() {
  python3 - "$1" "$2" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"  ours/{sys.argv[2]} = {runs['ours'] / runs[sys.argv[2]]:.3f}")
PY
}

echo "== read"
hyperfine --warmup 2 --runs "$RUNS" --style basic --export-json "$WORK/read.json" \
  -n ours "$CLI info $WORK/page.jpg" \
  -n djpeg "djpeg -outfile /dev/null $WORK/page.jpg"
ratio "$WORK/read.json" djpeg

echo "== write (quality 70, progressive, optimised tables)"
hyperfine --warmup 2 --runs "$RUNS" --style basic --export-json "$WORK/write.json" \
  -n ours "$CLI enhance $WORK/page.bmp $WORK/ours.jpg" \
  -n cjpeg "cjpeg -progressive -optimize -quality 70 -outfile $WORK/cjpeg.jpg $WORK/page.bmp"
ratio "$WORK/write.json" cjpeg
ls -l "$WORK/ours.jpg" "$WORK/cjpeg.jpg" | awk '{print "  " $5 " bytes  " $NF}'
