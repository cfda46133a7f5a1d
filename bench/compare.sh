#!/usr/bin/env bash
# TintoraPro against libvips, ImageMagick and GraphicsMagick on the same
# generated A4 pages at 300 DPI (2480 x 3508, grey and colour JPEG), in one go:
#
#   enhance   one page: brighter, more contrast, gamma, the 3x3 sharpen
#             0,-1,0 / -1,5,-1 / 0,-1,0, halved by averaging 2x2 blocks (our
#             default for shrinking; the peers' -scale and shrink, not their
#             heavier Lanczos -resize), progressive JPEG quality 70.
#             Every program as a user starts it, with its default threads.
#   batch-1   the same on 40 pages (20 grey + 20 colour), one worker, the
#             whole run pinned to one core (taskset) so nobody gets a second.
#   batch-2   the same with two workers on both cores.
#   floor     what no converter can skip: per colour page, djpeg of the page
#             plus cjpeg -quality 70 -progressive of the half-size page from a
#             PPM in memory, against ours on the same colour pages with
#             brightness 120, contrast 130, gamma 80, sharpen 5, half size,
#             quality 70, one worker; both pinned to one core.
#   dpi       the stored resolution of the 40 JPEG files set to 600 DPI in
#             place: tintora-cli dpi against exiftool (rewrites each file) and
#             mogrify -density (ImageMagick and GraphicsMagick re-encode).
#
# The tools:
#   ours    tintora-cli enhance / batch --jobs N / dpi
#   vips    the vips command runs one operation per call: linear, gamma, conv,
#           shrink+save with .v intermediates (the shortest vips CLI form);
#           batches through xargs -P N, one thread per process
#   magick  convert (enhance), mogrify -path (batch; one process per worker,
#           the pages split between them)
#   gm      gm convert / gm mogrify, as ImageMagick; its linear+gamma step is
#           one -level (the same curve: 1.2x - 20 with gamma 1.25)
# The peers' tone steps are the nearest of their own, not ours exactly.
#
# Prints hyperfine's median for every command and the ratio ours/peer
# (below 1: ours is faster), then one Markdown table of the lot.
#
# Needs: ./scripts/install-deps.sh --bench. Env: BUILD (default build/release),
# RUNS (hyperfine runs per command, default 5 for one page, BATCH_RUNS 3 for the
# folders), PAGES (default 40), OUT (keep the JSON and the table there).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build/release}
RUNS=${RUNS:-5}
BATCH_RUNS=${BATCH_RUNS:-3}
PAGES=${PAGES:-40}

for tool in vips convert mogrify gm exiftool hyperfine python3 cmake xargs taskset djpeg cjpeg; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh --bench" >&2; exit 2; }
done

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target tintora-cli tintora_page_tool >/dev/null
CLI="$BUILD/tintora-cli"

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
OUT=${OUT:-$WORK/out}
mkdir -p "$OUT" "$WORK/home" "$WORK/in"
export TINTORA_HOME="$WORK/home"  # the batch log goes here, not beside the program

# ---- the pages ----
"$BUILD/tintora_page_tool" make "$WORK/page.ppm"
convert "$WORK/page.ppm" -density 300 -units PixelsPerInch -quality 90 "$WORK/colour.jpg"
convert "$WORK/page.ppm" -colorspace Gray -density 300 -units PixelsPerInch -quality 90 "$WORK/grey.jpg"
half=$((PAGES / 2))
for i in $(seq -w 1 "$PAGES"); do
  if [ "$((10#$i))" -le "$half" ]; then cp "$WORK/grey.jpg" "$WORK/in/p$i.jpg"; else cp "$WORK/colour.jpg" "$WORK/in/p$i.jpg"; fi
done

# ---- one page through each tool: IN OUT ----
OURS_SET="--set Brightness=120 --set Contrast=120 --set Gamma=80 --set Sharpen=5 --set Resize=50 --set JpegQuality=70"
cat >"$WORK/mask.mat" <<'EOF'
3 3 1 0
0 -1 0
-1 5 -1
0 -1 0
EOF
cat >"$WORK/ours_page.sh" <<EOF
#!/bin/sh
exec "$CLI" enhance $OURS_SET "\$1" "\$2"
EOF
cat >"$WORK/vips_page.sh" <<EOF
#!/bin/sh
set -e
t=\$(mktemp -d -p "$WORK")
vips linear --uchar -- "\$1" "\$t/1.v" 1.2 -20
vips gamma "\$t/1.v" "\$t/2.v" --exponent 1.25
vips conv "\$t/2.v" "\$t/3.v" "$WORK/mask.mat" --precision integer
vips shrink "\$t/3.v" "\$2[Q=70,interlace,optimize_coding]" 2 2
rm -rf "\$t"
EOF
MAGICK_OPS="-brightness-contrast 20x20 -gamma 0.8 -morphology Convolve 3x3:0,-1,0,-1,5,-1,0,-1,0 -scale 50% -interlace JPEG -quality 70"
GM_OPS="-level 16.7,1.25,229.2 -convolve 0,-1,0,-1,5,-1,0,-1,0 -scale 50% -interlace Line -quality 70"
cat >"$WORK/magick_page.sh" <<EOF
#!/bin/sh
exec convert "\$1" $MAGICK_OPS "\$2"
EOF
cat >"$WORK/gm_page.sh" <<EOF
#!/bin/sh
exec gm convert "\$1" $GM_OPS "\$2"
EOF
chmod +x "$WORK"/*.sh

# median JSON : prints "name median" lines
ROWS="$OUT/rows.txt"
: >"$ROWS"
record() {  # TASK JSON
  python3 - "$1" "$2" >>"$ROWS" <<'PY'
import json, sys
task = sys.argv[1]
for r in json.load(open(sys.argv[2]))["results"]:
    print(task, r["command"], f'{r["median"]:.4f}')
PY
}
ratios() {  # TASK
  python3 - "$1" "$ROWS" <<'PY'
import sys
task = sys.argv[1]
rows = [l.split() for l in open(sys.argv[2]) if l.startswith(task + " ")]
m = {name: float(t) for _, name, t in rows}
ours = m.pop("ours")
print(f"  ours {ours:.3f} s; " + "; ".join(f"{p} {t:.3f} s (ours/{p} = {ours / t:#.2g})" for p, t in m.items()))
PY
}

# ---- enhance: one page, default threads ----
for kind in grey colour; do
  echo "== enhance, one $kind page"
  hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$OUT/enhance-$kind.json" \
    -n ours "$WORK/ours_page.sh $WORK/$kind.jpg $WORK/o-ours.jpg" \
    -n vips "$WORK/vips_page.sh $WORK/$kind.jpg $WORK/o-vips.jpg" \
    -n magick "$WORK/magick_page.sh $WORK/$kind.jpg $WORK/o-magick.jpg" \
    -n gm "$WORK/gm_page.sh $WORK/$kind.jpg $WORK/o-gm.jpg"
  record "enhance-$kind" "$OUT/enhance-$kind.json"
  ratios "enhance-$kind"
done

# ---- batch: 40 pages at 1 and 2 workers ----
# mogrify over a share of the pages: WORKER WORKERS OUTDIR-OPTION OUTDIR PROGRAM...
# (ImageMagick says -path, GraphicsMagick -output-directory; both get bare names)
cat >"$WORK/mogrify_share.sh" <<EOF
#!/bin/sh
w=\$1 n=\$2 opt=\$3 out=\$4; shift 4
cd "$WORK/in"
files=\$(ls | awk -v w=\$w -v n=\$n '(NR - 1) % n == w - 1')
exec "\$@" \$opt "\$out" \$files
EOF
chmod +x "$WORK/mogrify_share.sh"
mogrify_all() {  # WORKERS OUTDIR-OPTION OUTDIR PROGRAM-AND-OPS
  local n=$1 out=$3 cmd="" w
  for w in $(seq 1 "$n"); do cmd+="$WORK/mogrify_share.sh $w $n $2 $out $4 & "; done
  echo "mkdir -p $out && { $cmd wait; }"
}
for workers in 1 2; do
  if [ "$workers" = 1 ]; then pin="taskset -c 0"; else pin=""; fi
  export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
  echo "== batch, $PAGES pages, $workers worker(s)"
  hyperfine --warmup 1 --runs "$BATCH_RUNS" --style basic --export-json "$OUT/batch-$workers.json" \
    --prepare "rm -rf $WORK/b-ours" --prepare "rm -rf $WORK/b-vips" \
    --prepare "rm -rf $WORK/b-magick" --prepare "rm -rf $WORK/b-gm" \
    -n ours "$pin $CLI batch $WORK/in $WORK/b-ours --jobs $workers --ext .jpg --pattern 1 $OURS_SET" \
    -n vips "$pin sh -c 'mkdir -p $WORK/b-vips && cd $WORK/in && ls | xargs -P $workers -I{} $WORK/vips_page.sh {} $WORK/b-vips/{}'" \
    -n magick "$pin sh -c '$(mogrify_all "$workers" -path "$WORK/b-magick" "mogrify $MAGICK_OPS")'" \
    -n gm "$pin sh -c '$(mogrify_all "$workers" -output-directory "$WORK/b-gm" "gm mogrify $GM_OPS")'"
  unset VIPS_CONCURRENCY MAGICK_THREAD_LIMIT OMP_NUM_THREADS
  record "batch-$workers" "$OUT/batch-$workers.json"
  ratios "batch-$workers"
done
for d in b-ours b-vips b-magick b-gm; do
  [ "$(ls "$WORK/$d" | wc -l)" -eq "$PAGES" ] || { echo "$d: expected $PAGES pages" >&2; exit 1; }
done

# ---- floor: ours against djpeg + cjpeg on the colour pages, one core ----
mkdir -p "$WORK/in-colour"
for i in $(seq -w 1 "$half"); do cp "$WORK/colour.jpg" "$WORK/in-colour/p$i.jpg"; done
MEM=$WORK
[ -w /dev/shm ] && MEM=$(mktemp -d -p /dev/shm) && trap 'rm -rf "$WORK" "$MEM"' EXIT
djpeg -outfile "$WORK/colour.ppm" "$WORK/colour.jpg"
"$BUILD/tintora_page_tool" resize "$WORK/colour.ppm" "$MEM/half.ppm" 50
cat >"$WORK/floor.sh" <<EOF
#!/bin/sh
for f in "$WORK"/in-colour/*.jpg; do
  djpeg -outfile /dev/null "\$f" && cjpeg -quality 70 -progressive -outfile /dev/null "$MEM/half.ppm"
done
EOF
chmod +x "$WORK/floor.sh"
FLOOR_SET="--set Brightness=120 --set Contrast=130 --set Gamma=80 --set Sharpen=5 --set Resize=50 --set JpegQuality=70"
echo "== floor, $half colour pages, one worker on one core"
hyperfine --warmup 1 --runs "$BATCH_RUNS" --style basic --export-json "$OUT/floor.json" \
  --prepare "rm -rf $WORK/f-ours" \
  -n ours "taskset -c 0 $CLI batch $WORK/in-colour $WORK/f-ours --jobs 1 --ext .jpg --pattern 1 $FLOOR_SET" \
  -n floor "taskset -c 0 $WORK/floor.sh"
record floor "$OUT/floor.json"
ratios floor

# ---- dpi: 40 JPEG files set to 600 DPI in place, a fresh copy for every run ----
echo "== dpi, $PAGES JPEG files to 600 DPI in place"
hyperfine --warmup 1 --runs "$RUNS" --style basic --export-json "$OUT/dpi.json" \
  --prepare "rm -rf $WORK/d && cp -r $WORK/in $WORK/d" \
  -n ours "$CLI dpi $WORK/d --dpi 600 --types jpeg --subfolders 0" \
  -n exiftool "exiftool -q -overwrite_original -JFIF:XResolution=600 -JFIF:YResolution=600 -JFIF:ResolutionUnit=inches $WORK/d" \
  -n magick "mogrify -density 600 -units PixelsPerInch $WORK/d/*.jpg" \
  -n gm "gm mogrify -density 600x600 -units PixelsPerInch $WORK/d/*.jpg"
record dpi "$OUT/dpi.json"
ratios dpi
# Prove that ours did the job: every file says 600 DPI afterwards.
rm -rf "$WORK/d" && cp -r "$WORK/in" "$WORK/d" && "$CLI" dpi "$WORK/d" --dpi 600 --types jpeg --subfolders 0 >/dev/null
for f in "$WORK"/d/*.jpg; do
  exiftool -s3 -JFIF:XResolution "$f" | grep -qx 600 || { echo "ours did not set 600 DPI in $f" >&2; exit 1; }
done

# ---- the table ----
{
  echo
  echo "Medians in seconds; ratio = ours / peer (below 1: ours is faster)."
  echo "$(date -u +%Y-%m-%d), $(lscpu | awk -F': *' '/Model name/ {print $2; exit}'), $(nproc) cores," \
       "$(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo), $(. /etc/os-release; echo "$PRETTY_NAME")"
  echo "Peers: vips $(vips --version | awk '{print $1}' | sed 's/vips-//'), ImageMagick $(convert -version | awk 'NR==1 {print $3}')," \
       "GraphicsMagick $(gm -version | awk 'NR==1 {print $2}'), exiftool $(exiftool -ver)"
  echo
  python3 - "$ROWS" "$PAGES" <<'PY'
import sys
from collections import OrderedDict
pages = sys.argv[2]
tasks = OrderedDict()
for line in open(sys.argv[1]):
    task, name, t = line.split()
    tasks.setdefault(task, OrderedDict())[name] = float(t)
labels = {"enhance-grey": "enhance, one grey page", "enhance-colour": "enhance, one colour page",
          "batch-1": f"batch, {pages} pages, 1 worker", "batch-2": f"batch, {pages} pages, 2 workers",
          "floor": f"{int(pages) // 2} colour pages, 1 worker, vs djpeg + cjpeg",
          "dpi": f"DPI of {pages} JPEG files"}
peers = []
for m in tasks.values():
    for p in m:
        if p != "ours" and p not in peers:
            peers.append(p)
print("| work | ours | " + " | ".join(peers) + " |")
print("|---|---:|" + "---:|" * len(peers))
for task, m in tasks.items():
    ours = m["ours"]
    cells = [f"{m[p]:.3f} ({ours / m[p]:#.2g})" if p in m else "–" for p in peers]
    print(f"| {labels.get(task, task)} | {ours:.3f} | " + " | ".join(cells) + " |")
PY
} | tee "$OUT/table.md"
