#!/usr/bin/env bash
# The one list of Debian packages the project needs to build, run and test.
# Installs only what is missing; needs root (or sudo) when something is.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # codec libraries
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libopenjp2-7-dev libgif-dev libwebp-dev
  libwmf-dev libemf2svg-dev librsvg2-dev
  # AVIF and HEIF pages; avifenc and heif-enc make the tests' sample files
  libavif-dev libheif-dev libavif-bin libheif-examples
  # JPEG XL reading and writing (libjxl with its thread pool)
  libjxl-dev
  # comic archives: ZIP, 7z, tar and RAR 5 (libarchive); RAR 4 (libunarr)
  libarchive-dev libunarr-dev
  # PDF books: Poppler's core library and its headers; qpdf makes the tests' encrypted PDFs
  libpoppler-private-dev qpdf
  # the fonts libwmf draws metafile text with
  fonts-urw-base35
  # the viewer: Qt 6 Widgets (with its offscreen platform for the tests) and a CJK font
  qt6-base-dev qt6-qpa-plugins libgl-dev fonts-wqy-microhei qt6-translations-l10n
  # the English table: lupdate and lrelease, and their CMake package (Qt6LinguistTools)
  qt6-l10n-tools qt6-tools-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # checking the desktop entry
  desktop-file-utils
)
# Peers for the whole-program comparisons in bench/compare.sh (not needed by CI).
if [ "${1:-}" = "--bench" ]; then
  # bench/compare_avif_heif.sh: avifenc/avifdec and heif-enc/heif-convert
  # (also in the main list, where the tests make sample files with them)
  PACKAGES+=(libavif-bin libheif-examples)
  PACKAGES+=(libvips-tools imagemagick graphicsmagick libimage-exiftool-perl hyperfine time
             libvips-dev libmagick++-dev libjpeg-turbo-progs)
  # JPEG XL and WebP reference tools (cjxl/djxl, cwebp/dwebp) for bench/compare_jxl_webp.sh
  PACKAGES+=(libjxl-tools webp)
  # PDF books: pdftoppm and pdfimages to time against
  PACKAGES+=(poppler-utils)
  # running the viewer on a virtual screen for screenshots
  PACKAGES+=(xvfb xauth x11-apps xdotool)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
