#!/usr/bin/env bash
# bench/resize_compare.sh: our resize against libvips and ImageMagick on the same generated A4 page
# (2480 x 3508): half size (area average; peers: their default shrink) and
# 150 % (cubic: ours bicubic a = -1, vips --kernel cubic, ImageMagick Catrom).
#
# 1. Whole programs with hyperfine, single-threaded and with default threads.
#    Ours is bench/tools/page_tool (PPM in, PPM out); vips reads and writes
#    its own .v format, ImageMagick PPM.
# 2. In-process, when tintora_peer_bench was built (libvips-dev and
#    libmagick++-dev present): the same resizes on one in-memory page, which
#    leaves file formats and program start-up out.
#
# Needs: ./scripts/install-deps.sh --bench. Env: BUILD (build folder,
# default build/release), RUNS (hyperfine runs, default 5).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-5}

for tool in vips convert hyperfine python3 cmake; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora_page_tool >/dev/null
if cmake --build "$BUILD" --target help | grep -q '^tintora_peer_bench'; then
  cmake --build "$BUILD" --target tintora_peer_bench >/dev/null
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
TOOL="$BUILD/tintora_page_tool"
"$TOOL" make "$WORK/page.ppm"
vips copy "$WORK/page.ppm" "$WORK/page.v"

# ratio JSON NAME... : mean time of "ours" divided by each peer's.
ratio() {
  python3 - "$@" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours = runs["ours"]
print("  " + "  ".join(f"ours/{p} = {ours / runs[p]:.2f}" for p in ("vips", "magick")))
PY
}

run() {  # label threads-env... -- commands
  local label=$1 env=$2 json="$WORK/$1.json"
  echo "== $label"
  env $env hyperfine --warmup 1 --runs "$RUNS" --export-json "$json" --style basic "${@:3}"
  ratio "$json"
}

for threads in single default; do
  if [ "$threads" = single ]; then envs="VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1"; else envs=""; fi
  run "half-$threads" "$envs" \
    -n ours "$TOOL resize $WORK/page.ppm $WORK/ours.ppm 50" \
    -n vips "vips resize $WORK/page.v $WORK/vips.v 0.5" \
    -n magick "convert $WORK/page.ppm -resize 50% $WORK/magick.ppm"
  run "enlarge150-$threads" "$envs" \
    -n ours "$TOOL resize $WORK/page.ppm $WORK/ours.ppm 150" \
    -n vips "vips resize $WORK/page.v $WORK/vips.v 1.5 --kernel cubic" \
    -n magick "convert $WORK/page.ppm -filter Catrom -resize 150% $WORK/magick.ppm"
done

if [ -x "$BUILD/tintora_peer_bench" ]; then
  echo "== in-process (tintora_peer_bench; /1 single-threaded, /0 default threads)"
  "$BUILD/tintora_peer_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$WORK/peer.json" --benchmark_out_format=json
  python3 - "$WORK/peer.json" <<'PY'
import json, sys
med = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        lib, case, threads = b["run_name"].split("/")[:3]
        med[(lib, case.split("_")[0], threads)] = b["real_time"]
for case in ("half", "enlarge150"):
    ours = med[("Ours", case, "1")]
    for threads, label in (("1", "single-threaded"), ("0", "default threads")):
        print(f"  {case} {label}: ours/vips = {ours / med[('Vips', case, threads)]:.2f}"
              f"  ours/magick = {ours / med[('ImageMagick', case, threads)]:.2f}")
PY
else
  echo "(tintora_peer_bench not built: install libvips-dev and libmagick++-dev for the in-process comparison)"
fi
