#!/usr/bin/env bash
# PDF books against Poppler's own tools, in the same run (hyperfine):
#   - an A4 page of vector drawing and text rendered at 300 DPI: ours (the
#     render handed on as a BMP, written out) against pdftoppm -r 300
#     -cropbox (a PPM written out);
#   - an A4 scan (one 300 DPI JPEG covering the page): ours (the JPEG as
#     stored, written out) against pdfimages -j.
# By hand, on a release build with tintora_pdf_pages built:
#   bench/compare_pdf.sh [BUILD_DIR]        (default build/release)
# Needs hyperfine and poppler-utils (scripts/install-deps.sh --bench).
set -euo pipefail

build=${1:-build/release}
tool=$build/tintora_pdf_pages
for f in "$tool" "$(command -v hyperfine)" "$(command -v pdftoppm)" "$(command -v pdfimages)"; do
    [[ -x $f ]] || { echo "missing ${f:-a tool}" >&2; exit 2; }
done
tool=$(realpath "$tool")

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$tool" vector vector.pdf
"$tool" scan scan.pdf

hyperfine --warmup 2 --runs "${RUNS:-10}" --export-markdown render.md \
    -n "ours: render A4 vector at 300 DPI" "$tool page vector.pdf 300 ours.bmp" \
    -n "pdftoppm -r 300" "pdftoppm -r 300 -cropbox -f 1 -l 1 vector.pdf theirs"
hyperfine --warmup 2 --runs "${RUNS:-20}" --export-markdown extract.md \
    -n "ours: extract the A4 scan" "$tool page scan.pdf 300 ours.jpg" \
    -n "pdfimages -j" "pdfimages -j -f 1 -l 1 scan.pdf theirs"
cmp -s ours.jpg theirs-000.jpg && echo "the extracted JPEG is byte-identical to pdfimages' one"
cat render.md extract.md
