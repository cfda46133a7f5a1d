#!/usr/bin/env bash
# Every text of the viewer and tintora-cli has its English: lupdate collects
# the texts of the sources into a copy of the kept table (its translations
# carry over), then each message must have a finished translation with the
# source's placeholders; and no Chinese text is written outside tr() and its
# kin (tests/i18n/untranslated-texts.pl).
#   check-translations.sh LUPDATE TS_CHECK SRC TABLE.ts
set -euo pipefail
lupdate=$1 check=$2 src=$3 table=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$table" "$work/table.ts"
"$lupdate" -silent -no-obsolete -locations none -extensions cpp,h -I "$src" \
  "$src/app" "$src/cli" "$src/i18n" -ts "$work/table.ts" >"$work/lupdate.log" 2>&1 || {
  cat "$work/lupdate.log" >&2
  exit 2
}
# Texts lupdate could not read (a tr() it cannot place) are faults too.
if grep -qi 'warning\|error' "$work/lupdate.log"; then
  cat "$work/lupdate.log" >&2
  exit 1
fi
# Chinese written straight into the code, never reaching the table.
here=$(cd "$(dirname "$0")" && pwd)
status=0
find "$src/app" "$src/cli" "$src/i18n" -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
  xargs perl "$here/untranslated-texts.pl" || status=1
"$check" "$work/table.ts" || status=1
exit $status
