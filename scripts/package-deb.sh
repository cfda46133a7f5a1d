#!/usr/bin/env bash
# Builds the Debian package build/package/tintora_<version>_<arch>.deb for
# the /usr prefix: release build of tintora and tintora-cli, then cpack.
# Install it with: sudo apt install ./build/package/tintora_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
command -v dpkg-shlibdeps >/dev/null || { echo "dpkg-shlibdeps missing: apt install dpkg-dev" >&2; exit 2; }
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTINTORA_TESTS=OFF -DTINTORA_BENCH=OFF
cmake --build build/package -j "$(nproc)" --target tintora_viewer tintora-cli
(cd build/package && cpack -G DEB)
ls -l build/package/tintora_*.deb
