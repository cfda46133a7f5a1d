#!/usr/bin/env bash
# The viewer's command line answered without a display: --help and
# --version print and exit 0, a wrong command line says what is wrong and
# exits 2, and only a start that would open windows needs a display.
#   tests/app/viewer_command_line_test.sh PATH/TO/tintora
set -uo pipefail
viewer=${1:?usage: viewer_command_line_test.sh PATH/TO/tintora}
fail=0
# case | arguments | exit code | text the output (stdout and stderr) must hold
cases='
help|--help|0|--new-instance
short help|-h|0|--fullscreen
version|--version|0|tintora 0.
unknown option|--bogus a.jpg|2|--bogus
page not a number|--page seven a.jpg|2|seven
page missing|a.jpg --page|2|--page
no display|a.jpg|1|no display
'
while IFS='|' read -r name args code text; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086  # the arguments are words
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$viewer" $args 2>&1)
  rc=$?
  if [ "$rc" != "$code" ]; then echo "$name: exit $rc, wanted $code: $out"; fail=1; fi
  case "$out" in *"$text"*) ;; *) echo "$name: output lacks \"$text\": $out"; fail=1 ;; esac
done <<< "$cases"
exit "$fail"
