#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts TintoraPro.
#   ./run.sh            the program
#   ./run.sh cli ARGS   tintora-cli with ARGS (paths relative to where you are)
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/install-deps.sh"
[ -x "$root/build/release/tintora-cli" ] || echo "building TintoraPro (the first build takes a few minutes)..." >&2
# Quiet when all is well; the whole build log when it is not.
if ! log=$( { cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
              cmake --build "$root/build/release" -j "$(nproc)" --target tintora-cli tintora_viewer; } 2>&1); then
  printf '%s\n' "$log" >&2
  exit 1
fi
if [ "${1:-}" = "cli" ]; then
  shift
  exec "$root/build/release/tintora-cli" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "TintoraPro needs a desktop session (no DISPLAY or WAYLAND_DISPLAY is set)." >&2
  echo "On a server: xvfb-run ./run.sh, or ./run.sh cli --help for the command-line tool." >&2
  exit 1
fi
exec "$root/build/release/tintora" "$@"
