#!/usr/bin/env bash
# Reads every archive bomb of tests/archive_bombs.h in a process of its own and
# prints its time and peak memory. By hand, on a release build:
#   bench/archive_bombs.sh [BUILD_DIR]   (default build/release; needs
#                                         tintora_archive_tool built there)
# Exits non-zero when a bomb takes 1 s or more, or 100 MB or more, or is not
# refused the way its table says.
set -euo pipefail

build=${1:-build/release}
tool=$build/tintora_archive_tool
for f in "$tool" /usr/bin/time; do
    [[ -x $f ]] || { echo "missing $f" >&2; exit 2; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$tool" bombs "$dir" >"$dir/.list"

max_seconds=1
max_kb=$((100 * 1024))
failed=0
printf '%-32s %10s %8s %10s  %s\n' file "file kB" seconds "peak kB" answer
while IFS=$'\t' read -r name expected; do
    set +e
    /usr/bin/time -f "%e %M" -o "$dir/.time" "$tool" read "$dir/$name" >"$dir/.out" 2>&1
    set -e
    read -r seconds kb < <(tail -n 1 "$dir/.time")
    got=$(tail -n 1 "$dir/.out")
    verdict=""
    [[ $got == "$expected" ]] || { verdict=" EXPECTED '$expected'"; failed=1; }
    if awk -v s="$seconds" -v m="$max_seconds" 'BEGIN { exit !(s >= m) }' || ((kb >= max_kb)); then
        verdict="$verdict OVER BUDGET"
        failed=1
    fi
    size_kb=$(( $(stat -c %s "$dir/$name") / 1024 ))
    printf '%-32s %10s %8s %10s  %s%s\n' "$name" "$size_kb" "$seconds" "$kb" "$got" "$verdict"
done <"$dir/.list"
exit $failed
