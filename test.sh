#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh          the house style (.clang-format), release build with g++
#                      (warnings are errors), unit and
#                      viewer tests, then the fuzz targets under clang +
#                      libFuzzer for a few seconds each
#   ./test.sh --asan   the whole suite (unit, viewer and the fuzz targets over
#                      their seed corpora) built with AddressSanitizer and UBSan
# Each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
mode=${1:-}

stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name" >&2
  "$@"
  echo "== $name: $((SECONDS - start)) s" >&2
}

if [ "$mode" = "--asan" ]; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
        -DTINTORA_SANITIZE=ON -DTINTORA_WERROR=ON -DTINTORA_BENCH=OFF
  stage "asan build" cmake --build build/asan -j "$jobs"
  # The viewer tests add their LSan suppressions (Qt's own) themselves.
  stage "asan tests" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
  exit 0
fi

stage "format" ./scripts/check-format.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DTINTORA_WERROR=ON
stage "release build" cmake --build build/release -j "$jobs"
stage "release tests" ctest --test-dir build/release --output-on-failure -j "$jobs"

# The fuzz targets under clang: also proves the library builds warning-free there.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTINTORA_FUZZ=ON -DTINTORA_SANITIZE=ON -DTINTORA_WERROR=ON
stage "fuzz build" cmake --build build/fuzz -j "$jobs"
stage "fuzz smoke" ctest --test-dir build/fuzz --output-on-failure -L fuzz-smoke
