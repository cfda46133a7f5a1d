#!/usr/bin/env bash
# Reads every bomb file of tests/bomb_files.h with `tintora-cli info` and
# prints its time and peak memory. By hand, on a release build:
#   bench/bombs.sh [BUILD_DIR]        (default build/release; needs tintora-cli
#                                      and tintora_page_tool built there)
# Exits non-zero when a bomb takes 1 s or more, or 100 MB or more, or gives
# another outcome than its table says. The whole pages made from little data
# (FullPagesFromLittleData, "page") are timed and listed after the bombs,
# but their cost is the page's and is not judged.
set -euo pipefail

build=${1:-build/release}
cli=$build/tintora-cli
tool=$build/tintora_page_tool
for f in "$cli" "$tool" /usr/bin/time; do
    [[ -x $f ]] || { echo "missing $f" >&2; exit 2; }
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$tool" bombs "$dir" >"$dir/.list"

max_seconds=1
max_kb=$((100 * 1024))
failed=0
printf '%-48s %8s %10s  %s\n' file seconds "peak kB" result
while read -r name expected; do
    set +e
    /usr/bin/time -f "%e %M" -o "$dir/.time" "$cli" info "$dir/$name" >"$dir/.out" 2>&1
    status=$?
    set -e
    # GNU time puts a "Command exited with non-zero status" line first.
    read -r seconds kb < <(tail -n 1 "$dir/.time")
    reason=$(sed -n 's/.*(\(.*\))$/\1/p' "$dir/.out" | tail -n 1)
    if grep -q "too large" "$dir/.out"; then
        got=too-large
    elif ((status == 0)); then
        got=reads
    else
        got="unreadable ($reason)"
    fi
    verdict=""
    want=$expected
    [[ $want == page ]] && want=reads
    if [[ ${got%% *} != "$want" ]]; then
        verdict=" EXPECTED $want"
        failed=1
    fi
    if [[ $expected == page ]]; then
        verdict="$verdict (whole page, not judged)"
    elif awk -v s="$seconds" -v m="$max_seconds" 'BEGIN { exit !(s >= m) }' || ((kb >= max_kb)); then
        verdict="$verdict OVER BUDGET"
        failed=1
    fi
    printf '%-48s %8s %10s  %s%s\n' "$name" "$seconds" "$kb" "$got" "$verdict"
done <"$dir/.list"
exit $failed
