#!/usr/bin/env bash
# A whole batch run against libvips and ImageMagick: a folder of 40 A4 colour
# JPEG pages (2480 x 3508, the scan-like page of bench/bench_page.h), each
# brightened, given more contrast, gamma-corrected, sharpened with the 3x3
# kernel 0,-1,0 / -1,5,-1 / 0,-1,0, halved and written as progressive JPEG at
# quality 70.
#
#   ours:        tintora-cli batch IN OUT --jobs 2 --set Brightness=120
#                --set Contrast=120 --set Gamma=80 --set Sharpen=5 --set Resize=50
#                --set JpegQuality=70
#   vips:        per page linear, gamma, conv, resize, jpegsave (the vips CLI
#                runs one operation per call: intermediates are .v files in
#                the work folder), two pages at a time (xargs -P 2, one thread each)
#   vips-resize-only: per page one "vips resize" call and nothing else, the
#                least any vips CLI version of the job can cost
#   ImageMagick: per page one convert with -brightness-contrast, -gamma,
#                -morphology Convolve, -resize 50%, two pages at a time
#
# The peers' tone operations are the nearest of their own, not ours exactly;
# every side does one pass per step. Also prints peak memory (/usr/bin/time -v)
# and the time per page of ours with one job beside the floor of
# "djpeg | cjpeg -progressive -optimize -quality 70" on the same page.
#
# Needs ./scripts/install-deps.sh --bench (hyperfine, libvips-tools,
# imagemagick, libjpeg-turbo-progs, time). Env: BUILD (build folder, default
# build/release), RUNS (hyperfine runs, default 3), PAGES (default 40).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-3}
PAGES=${PAGES:-40}

for tool in vips convert djpeg cjpeg hyperfine python3 cmake xargs /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora-cli tintora_page_tool >/dev/null
CLI="$BUILD/tintora-cli"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export TINTORA_HOME="$WORK/home"  # the batch log goes here, not beside the program
mkdir -p "$WORK/in" "$WORK/home"
"$BUILD/tintora_page_tool" make "$WORK/page.ppm"
cjpeg -quality 90 -outfile "$WORK/page.jpg" "$WORK/page.ppm"
for i in $(seq -w 1 "$PAGES"); do cp "$WORK/page.jpg" "$WORK/in/p$i.jpg"; done

OURS_ARGS="--ext .jpg --pattern 1 --set Brightness=120 --set Contrast=120 --set Gamma=80 --set Sharpen=5 --set Resize=50 --set JpegQuality=70 --set GreyScale=0"

cat >"$WORK/mask.mat" <<'EOF'
3 3 1 0
0 -1 0
-1 5 -1
0 -1 0
EOF
cat >"$WORK/vips_page.sh" <<EOF
#!/bin/sh
# One page through vips: IN OUT
set -e
t=\$(mktemp -d -p "$WORK")
export VIPS_CONCURRENCY=1
vips linear --uchar -- "\$1" "\$t/1.v" 1.2 -20
vips gamma "\$t/1.v" "\$t/2.v" --exponent 1.25
vips conv "\$t/2.v" "\$t/3.v" "$WORK/mask.mat" --precision integer
vips resize "\$t/3.v" "\$2[Q=70,interlace,optimize_coding]" 0.5
rm -rf "\$t"
EOF
# What libvips needs at the least: one call per page that decodes, halves
# and encodes, with none of the other steps and no intermediate files.
cat >"$WORK/vips1_page.sh" <<'EOF'
#!/bin/sh
export VIPS_CONCURRENCY=1
exec vips resize "$1" "$2[Q=70,interlace,optimize_coding]" 0.5
EOF
cat >"$WORK/magick_page.sh" <<'EOF'
#!/bin/sh
# One page through ImageMagick: IN OUT
export MAGICK_THREAD_LIMIT=1
exec convert "$1" -brightness-contrast 20x20 -gamma 0.8 \
  -morphology Convolve '3x3: 0,-1,0 -1,5,-1 0,-1,0' -resize 50% \
  -interlace JPEG -quality 70 "$2"
EOF
cat >"$WORK/floor_page.sh" <<'EOF'
#!/bin/sh
# The codec floor for one page: decode and encode, nothing else: IN OUT
djpeg "$1" | cjpeg -progressive -optimize -quality 70 -outfile "$2"
EOF
chmod +x "$WORK"/*.sh

# Each peer command converts the whole folder, two pages at a time.
each() {  # SCRIPT OUTDIR PROCESSES
  echo "mkdir -p $2 && cd $WORK/in && ls | xargs -P $3 -I{} $1 {} $2/{}"
}
OURS2="$CLI batch $WORK/in $WORK/ours2 --jobs 2 $OURS_ARGS"
OURS1="$CLI batch $WORK/in $WORK/ours1 --jobs 1 $OURS_ARGS"
VIPS2=$(each "$WORK/vips_page.sh" "$WORK/vips" 2)
VIPSMIN2=$(each "$WORK/vips1_page.sh" "$WORK/vipsmin" 2)
MAGICK2=$(each "$WORK/magick_page.sh" "$WORK/magick" 2)
FLOOR1=$(each "$WORK/floor_page.sh" "$WORK/floor" 1)

# ratio JSON PEER... : mean time of "ours" divided by each peer's.
ratio() {
  python3 - "$@" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
for peer in sys.argv[2:]:
    print(f"  ours/{peer} = {runs['ours'] / runs[peer]:.3f}   ({peer} is {runs[peer] / runs['ours']:.2f}x our time)")
PY
}

echo "== $PAGES pages, 2 jobs / 2 processes"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/batch.json" \
  --prepare "rm -rf $WORK/ours2 $WORK/vips $WORK/vipsmin $WORK/magick" \
  -n ours "$OURS2" -n vips "$VIPS2" -n vips-resize-only "$VIPSMIN2" -n imagemagick "$MAGICK2"
ratio "$WORK/batch.json" vips vips-resize-only imagemagick

echo "== time per page, one job: ours against djpeg | cjpeg"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$WORK/one.json" \
  --prepare "rm -rf $WORK/ours1 $WORK/floor" \
  -n ours "$OURS1" -n floor "$FLOOR1"
python3 - "$WORK/one.json" "$PAGES" <<'PY'
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
n = int(sys.argv[2])
print(f"  ours {runs['ours'] / n * 1000:.1f} ms/page, djpeg|cjpeg {runs['floor'] / n * 1000:.1f} ms/page,"
      f" ratio {runs['ours'] / runs['floor']:.2f}")
PY

echo "== peak memory (maximum resident set of the largest process)"
peak() {  # NAME OUTDIR COMMAND
  rm -rf "$2"
  /usr/bin/time -v sh -c "$3" 2>"$WORK/time.txt" >/dev/null
  # For the xargs peers this is the largest single page process.
  printf '  %-12s %s kB\n' "$1" "$(awk -F': ' '/Maximum resident/ {print $2}' "$WORK/time.txt")"
}
peak ours "$WORK/ours2" "$OURS2"
peak vips "$WORK/vips" "$VIPS2"
peak imagemagick "$WORK/magick" "$MAGICK2"
ls -l "$WORK/ours2/p01.jpg" "$WORK/vips/p01.jpg" "$WORK/magick/p01.jpg" | awk '{print "  " $5 " bytes  " $NF}'
