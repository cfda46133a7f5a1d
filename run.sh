#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts TintoraPro.
#   ./run.sh            the program
#   ./run.sh cli ARGS   tintora-cli with ARGS
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target tintora-cli >&2
if [ "${1:-}" = "cli" ]; then
  shift
  exec build/release/tintora-cli "$@"
fi
# Until the viewer exists the program is the command-line front end.
exec build/release/tintora-cli --help
