#!/usr/bin/env bash
# The translation check finds a text without English: a copy of the sources
# gains one new tr() text, then one Chinese text outside tr(), and the check
# must fail on each (and pass without).
#   check-translations-faults.sh LUPDATE TS_CHECK SRC TABLE.ts
set -euo pipefail
lupdate=$1 check=$2 src=$3 table=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
cp -r "$src/app" "$src/cli" "$src/i18n" "$work/src/"
"$here/check-translations.sh" "$lupdate" "$check" "$work/src" "$table" >/dev/null ||
  { echo "the untouched copy should pass" >&2; exit 1; }
cat >"$work/src/app/planted_text.cpp" <<'CPP'
#include <QCoreApplication>
QString PlantedText() { return QCoreApplication::translate("Planted", "新文字"); }
CPP
if out=$("$here/check-translations.sh" "$lupdate" "$check" "$work/src" "$table"); then
  echo "a text without English was not found" >&2
  exit 1
fi
grep -q '新文字' <<<"$out" || { echo "the fault was not named: $out" >&2; exit 1; }
echo "found: $out"
rm "$work/src/app/planted_text.cpp"

# A Chinese text written straight into the code, never reaching the table.
cat >"$work/src/cli/planted_text.cpp" <<'CPP'
const char* PlantedText() { return "未翻译"; }
CPP
if out=$("$here/check-translations.sh" "$lupdate" "$check" "$work/src" "$table"); then
  echo "a text outside the translation system was not found" >&2
  exit 1
fi
grep -q 'planted_text.cpp:1:' <<<"$out" || { echo "the fault was not named: $out" >&2; exit 1; }
echo "found: $out"
