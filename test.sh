#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
#   ./test.sh          release build with g++ (warnings are errors), unit tests,
#                      then the fuzz targets under clang + libFuzzer for a few seconds each
#   ./test.sh --asan   the same unit tests built with AddressSanitizer and UBSan
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
mode=${1:-}

if [ "$mode" = "--asan" ]; then
  cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
        -DTINTORA_SANITIZE=ON -DTINTORA_WERROR=ON -DTINTORA_BENCH=OFF
  cmake --build build/asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
  exit 0
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DTINTORA_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs"

# The fuzz targets under clang: also proves the library builds warning-free there.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DTINTORA_FUZZ=ON -DTINTORA_SANITIZE=ON -DTINTORA_WERROR=ON
cmake --build build/fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure -L fuzz-smoke
