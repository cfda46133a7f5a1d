#!/usr/bin/env bash
# Runs a libFuzzer target over its seed corpus for a few seconds, keeping new
# inputs out of the committed corpus.
set -euo pipefail
fuzzer=$1 corpus=$2 seconds=${3:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 "$work" "$corpus"
