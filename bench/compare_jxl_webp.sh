#!/usr/bin/env bash
# tintora-cli against libjxl's and libwebp's own programs on one generated A4
# colour page (2480 x 3508), both sides on the same Debian libraries:
#   JPEG XL read:   tintora-cli enhance page.jxl out.bmp   vs  djxl page.jxl out.ppm
#   JPEG XL write:  tintora-cli enhance page.bmp out.jxl   vs  cjxl -e 7 -q 70 page.ppm out.jxl
#   JPEG recompression: tintora-cli batch (one JPEG to .jxl) vs cjxl page.jpg out.jxl
#   WebP read:      tintora-cli enhance page.webp out.bmp  vs  dwebp page.webp -bmp -o out.bmp
#   WebP write:     tintora-cli enhance page.bmp out.webp  vs  cwebp -q 70 page.ppm -o out.webp
# The default set's quality is 70; both readers write an uncompressed picture.
# libjxl runs on its thread pool at the machine's default size on both sides
# (cjxl and djxl use the same default); libwebp on one thread on both (cwebp
# and dwebp without -mt).
#
# Needs hyperfine, python3, libjxl-tools, webp and libjpeg-turbo-progs. Env:
# BUILD (build folder, default build/release), RUNS (hyperfine runs, default 5).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-5}

for tool in cjxl djxl cwebp dwebp cjpeg hyperfine python3 cmake; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora-cli tintora_page_tool >/dev/null
CLI="$BUILD/tintora-cli"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BUILD/tintora_page_tool" make "$WORK/page.ppm"
cjpeg -quality 100 -sample 1x1 -outfile "$WORK/master.jpg" "$WORK/page.ppm"
"$CLI" enhance "$WORK/master.jpg" "$WORK/page.bmp"
# The peers read the very pixels ours reads: the BMP's, as PPM.
python3 - "$WORK/page.bmp" "$WORK/page.ppm" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
off, = struct.unpack_from("<I", b, 10)
w, h = struct.unpack_from("<ii", b, 18)
stride = (w * 3 + 3) & ~3
rows = []
for y in range(abs(h)):
    r = b[off + (abs(h) - 1 - y if h > 0 else y) * stride:][: w * 3]
    px = bytearray(r)
    px[0::3], px[2::3] = r[2::3], r[0::3]
    rows.append(bytes(px))
open(sys.argv[2], "wb").write(b"P6\n%d %d\n255\n" % (w, abs(h)) + b"".join(rows))
PY
"$CLI" enhance "$WORK/page.bmp" "$WORK/page.jxl"
"$CLI" enhance "$WORK/page.bmp" "$WORK/page.webp"
mkdir -p "$WORK/jpeg"
cjpeg -quality 85 -outfile "$WORK/jpeg/page.jpg" "$WORK/page.ppm"
"$CLI" info "$WORK/page.jxl" "$WORK/page.webp"

# ratio JSON PEER : median time of "ours" divided by the peer's (the median,
# as one slow run on a shared machine moves a mean of a few runs).
ratio() {
  python3 - "$1" "$2" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
print(f"  ours/{sys.argv[2]} = {runs['ours'] / runs[sys.argv[2]]:.3f}")
PY
}
sizes() { ls -l "$@" | awk '{print "  " $5 " bytes  " $NF}'; }

echo "== JPEG XL read"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/jxl-read.json" \
  -n ours "$CLI enhance $WORK/page.jxl $WORK/ours.bmp" \
  -n djxl "djxl $WORK/page.jxl $WORK/djxl.ppm"
ratio "$WORK/jxl-read.json" djxl

echo "== JPEG XL write (quality 70 = distance 2.8, effort 7)"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/jxl-write.json" \
  -n ours "$CLI enhance $WORK/page.bmp $WORK/ours.jxl" \
  -n cjxl "cjxl -e 7 -q 70 $WORK/page.ppm $WORK/cjxl.jxl"
ratio "$WORK/jxl-write.json" cjxl
sizes "$WORK/ours.jxl" "$WORK/cjxl.jxl"

echo "== JPEG recompressed into JPEG XL"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/jxl-jpeg.json" \
  -n ours "$CLI batch $WORK/jpeg $WORK/out --ext .jxl --jobs 1" \
  -n cjxl "cjxl -e 7 $WORK/jpeg/page.jpg $WORK/cjxl-jpeg.jxl"
ratio "$WORK/jxl-jpeg.json" cjxl
sizes "$WORK/jpeg/page.jpg" "$WORK/out/page.jxl" "$WORK/cjxl-jpeg.jxl"

echo "== WebP read"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/webp-read.json" \
  -n ours "$CLI enhance $WORK/page.webp $WORK/ours.bmp" \
  -n dwebp "dwebp $WORK/page.webp -bmp -o $WORK/dwebp.bmp"
ratio "$WORK/webp-read.json" dwebp

echo "== WebP write (quality 70, method 4)"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/webp-write.json" \
  -n ours "$CLI enhance $WORK/page.bmp $WORK/ours.webp" \
  -n cwebp "cwebp -quiet -q 70 $WORK/page.ppm -o $WORK/cwebp.webp"
ratio "$WORK/webp-write.json" cwebp
sizes "$WORK/ours.webp" "$WORK/cwebp.webp"
