#!/usr/bin/env bash
# tintora-cli against libavif's and libheif's own programs on the generated
# A4 colour page (2480 x 3508) of bench/bench_page.h, both sides using the
# same libraries (libavif with dav1d and aom, libheif with libde265), one
# thread each:
#   AVIF writing: tintora-cli enhance page.png ours.avif (quality 70, the
#                 default set: quantizer 19, speed 8, 4:2:0)
#                 vs  avifenc -j 1 -s 8 -y 420 --min 19 --max 19 page.png
#   AVIF reading: tintora-cli info page.avif (decoded to the 24-bit page)
#                 vs  avifdec -j 1 page.avif out.y4m (decoded, written as YUV)
#   HEIF reading: tintora-cli info page.heic  vs  heif-convert page.heic out.y4m
# page.avif is ours.avif; page.heic is written by heif-enc -q 70.
#
# Needs hyperfine, python3, libavif-bin and libheif-examples. Env: BUILD
# (build folder, default build/release), RUNS (hyperfine runs, default 5).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-5}

for tool in avifenc avifdec heif-enc heif-convert hyperfine python3 cmake; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora-cli tintora_page_tool >/dev/null
CLI="$BUILD/tintora-cli"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tintora_page_tool" make "$WORK/page.ppm"
# avifenc and heif-enc read PNG: the PPM's pixels in a PNG of the same page.
python3 - "$WORK/page.ppm" "$WORK/page.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
magic, size, depth, pixels = data.split(b"\n", 3)
w, h = map(int, size.split())
rows = b"".join(b"\0" + pixels[y * 3 * w:(y + 1) * 3 * w] for y in range(h))
chunk = lambda t, b: struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b))
open(sys.argv[2], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                              chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
PY
"$CLI" enhance "$WORK/page.png" "$WORK/page.avif"
heif-enc -q 70 -o "$WORK/page.heic" "$WORK/page.png" >/dev/null
"$CLI" info "$WORK/page.avif" "$WORK/page.heic"

# ratio JSON PEER : median time of "ours" divided by the peer's (the median,
# as one slow run on a shared machine moves a mean of a few runs).
ratio() {
  python3 - "$1" "$2" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"  ours/{sys.argv[2]} = {runs['ours'] / runs[sys.argv[2]]:.3f}")
PY
}

echo "== AVIF write (quantizer 19, speed 8, 4:2:0, one thread)"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/avif_write.json" \
  -n ours "$CLI enhance $WORK/page.png $WORK/ours.avif" \
  -n avifenc "avifenc -j 1 -s 8 -y 420 --min 19 --max 19 $WORK/page.png $WORK/avifenc.avif"
ratio "$WORK/avif_write.json" avifenc
ls -l "$WORK/ours.avif" "$WORK/avifenc.avif" | awk '{print "  " $5 " bytes  " $NF}'

echo "== AVIF read"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/avif_read.json" \
  -n ours "$CLI info $WORK/page.avif" \
  -n avifdec "avifdec -j 1 $WORK/page.avif $WORK/avifdec.y4m"
ratio "$WORK/avif_read.json" avifdec

echo "== HEIF read"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/heif_read.json" \
  -n ours "$CLI info $WORK/page.heic" \
  -n heif-convert "heif-convert $WORK/page.heic $WORK/heif.y4m"
ratio "$WORK/heif_read.json" heif-convert
