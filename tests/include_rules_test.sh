#!/usr/bin/env bash
# The include check on small trees of its own: each kind of broken include is
# reported, and includes the rules allow are not.
#   tests/include_rules_test.sh scripts/check-includes.sh
set -euo pipefail
check=${1:?usage: include_rules_test.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file in src/ | its one include line | what the check must report ("" when the include is allowed)
cases='
image/a.cpp|#include "util/x.h"|
formats/a.cpp|#include "image/x.h"|
formats/sub/a.cpp|#include "image/x.h"|
viewer/a.cpp|#include "params/x.h"|
batch/a.cpp|#include "formats/x.h"|
cli/a.cpp|#include "batch/x.h"|
cli/a.cpp|#include "viewer/x.h"|
app/main.cpp|#include "app/frame/x.h"|
app/frame/a.cpp|#include "app/view/x.h"|
app/view/a.cpp|#include "app/dialogs/x.h"|
app/dialogs/a.cpp|#include "app/common/x.h"|
app/common/a.cpp|#include "batch/x.h"|
app/dialogs/a.cpp|#include <QWidget>|
batch/a.cpp|#include <sys/stat.h>|
app/view/a.cpp|#include "a.moc"|
image/a.cpp|#include "formats/x.h"|image may not include "formats/x.h" (formats); image may include only util, image
util/a.h|#include "image/x.h"|util may not include "image/x.h"
formats/a.h|#include "params/x.h"|formats may not include "params/x.h"
params/a.cpp|#include "batch/x.h"|params may not include "batch/x.h"
viewer/a.cpp|#include "batch/x.h"|viewer may not include "batch/x.h"
batch/a.cpp|#include "viewer/x.h"|batch may not include "viewer/x.h"
batch/a.cpp|#include "cli/x.h"|batch may not include "cli/x.h"
params/a.cpp|#include "app/common/x.h"|params may not include "app/common/x.h"
cli/a.cpp|#include "app/common/x.h"|cli may not include "app/common/x.h"
app/common/a.cpp|#include "app/dialogs/x.h"|app/common may not include "app/dialogs/x.h"
app/dialogs/a.cpp|#include "app/view/x.h"|app/dialogs may not include "app/view/x.h"
app/view/a.cpp|#include "app/frame/x.h"|app/view may not include "app/frame/x.h"
image/a.cpp|  #  include <formats/x.h>|image may not include "formats/x.h"
params/a.cpp|#include "../formats/x.h"|"../formats/x.h" goes around the rules
image/a.cpp|#include "x.h"|"x.h": name the header with its folder, as "image/x.h"
image/a.cpp|#include "tools/x.h"|"tools/x.h" is no header of a folder in the rules
batch/a.cpp|#include <QString>|batch may not include <QString>: only src/app and src/i18n use Qt
spool/a.cpp|#include "image/x.h"|src/spool has no row in the rules
i18n/a.cpp|#include <QTranslator>|
cli/a.cpp|#include "i18n/x.h"|
app/common/a.cpp|#include "i18n/x.h"|
i18n/a.cpp|#include <QWidget>|i18n may not include <QWidget>: src/i18n uses Qt Core only
i18n/a.cpp|#include "viewer/x.h"|i18n may not include "viewer/x.h"
cli/a.cpp|#include <QString>|cli may not include <QString>: only src/app and src/i18n use Qt
archive/a.cpp|#include "formats/x.h"|
archive/a.cpp|#include "params/x.h"|archive may not include "params/x.h"
viewer/a.cpp|#include "archive/x.h"|
params/a.cpp|#include "archive/x.h"|params may not include "archive/x.h"
app/spread/a.cpp|#include "app/view/x.h"|src/app/spread has no row in the rules
'

failures=0
n=0
while IFS='|' read -r file include expected; do
  [ -n "$file" ] || continue
  n=$((n + 1))
  tree="$work/$n/src"
  mkdir -p "$tree/$(dirname "$file")"
  printf '// case %d\n%s\n' "$n" "$include" > "$tree/$file"
  set +e
  out=$("$check" "$tree" 2>&1)
  status=$?
  set -e
  if [ -z "$expected" ]; then
    [ "$status" -eq 0 ] && [ -z "$out" ] && continue
    echo "FAIL: $file with '$include' is allowed, but the check said (exit $status):"
  else
    [ "$status" -eq 1 ] && case "$out" in *"$tree/$file:2: $expected"*) true ;; *) false ;; esac && continue
    echo "FAIL: $file with '$include' should be reported as '$expected'; the check said (exit $status):"
  fi
  printf '%s\n' "$out" | sed 's/^/    /'
  failures=$((failures + 1))
done <<< "$cases"

[ "$failures" -eq 0 ] || { echo "$failures of $n cases failed"; exit 1; }
echo "$n cases"
