#!/usr/bin/env bash
# Checks the include rules of the source tree: a folder includes only its own
# headers and those of the folders it may use, so the layers never point
# upwards or sideways. Run by ctest (include_rules); prints one line per
# broken include and exits 1.
#   scripts/check-includes.sh [SRC]     SRC defaults to the project's src/
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}

# The one table of the rules (docs/design-notes.md, "Layers"): each folder of
# src/ and the folders it uses directly; what those may use, it may use too.
# The engine's rows are the link lines of CMakeLists.txt, which the build
# enforces as well; src/app's folders share one library, so only this check
# holds them. A file belongs to the deepest folder named here that holds it
# (src/app/main.cpp to "app"); a folder inside one with rows of its own
# (src/app/other/) must have a row itself.
rules='
util
image        util
formats      image
params       formats
archive      formats
codecs       archive
viewer       params archive
batch        params archive
i18n
cli          viewer batch i18n
app/common   viewer batch i18n
app/dialogs  app/common
app/view     app/dialogs app/common
app/launch
app/frame    app/view app/dialogs app/common app/launch
app          app/frame
'

[ -d "$src" ] || { echo "check-includes: no folder $src" >&2; exit 2; }
cd "$src"
set +e
found=$(grep -rHnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' .)
status=$?
set -e
[ "$status" -le 1 ] || { echo "check-includes: cannot read every file of $src" >&2; exit 2; }

printf '%s\n' "$found" | LC_ALL=C sort -t: -k1,1 -k2,2n | awk -v rules="$rules" -v shown="${1:-src}" '
# The folders f reaches through the table, itself included, as " a b c ".
function closure(f,   changed, a, i, k, n, next_, reach) {
  split("", reach)
  reach[f] = 1
  do {
    changed = 0
    for (a in reach) {
      n = split(uses[a], next_, " ")
      for (i = 1; i <= n; ++i)
        if (!(next_[i] in reach)) { reach[next_[i]] = 1; changed = 1 }
    }
  } while (changed)
  list = " "
  for (k = 1; k <= rows; ++k)  # in table order, for stable messages
    if (row[k] in reach) list = list row[k] " "
  return list
}
# The deepest folder of the table holding `dir` ("" when none may own it).
function owner(dir,   d) {
  for (d = dir; d != ""; ) {
    if (d in uses) return d
    if (d !~ /\//) return ""
    sub(/\/[^\/]*$/, "", d)
    if (d in parent) return ""  # an unlisted folder beside listed ones
  }
  return ""
}
function plain(list) { gsub(/^ +| +$/, "", list); gsub(/ +/, ", ", list); return list }
function broken(where, text) { print shown "/" where ": " text; ++errors }
BEGIN {
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; ++i) {
    m = split(lines[i], w, " ")
    if (m == 0) continue
    row[++rows] = w[1]
    uses[w[1]] = ""
    for (j = 2; j <= m; ++j) uses[w[1]] = uses[w[1]] " " w[j]
    if (w[1] ~ /\//) { p = w[1]; sub(/\/[^\/]*$/, "", p); parent[p] = 1 }
  }
  for (k = 1; k <= rows; ++k) may[row[k]] = closure(row[k])
  for (k = 1; k <= rows; ++k) {  # rows that run in a circle would allow a back-edge
    m = split(uses[row[k]], w, " ")
    for (j = 1; j <= m; ++j) {
      if (!(w[j] in uses)) { print "check-includes: " row[k] " uses " w[j] ", which has no row"; bad = 1 }
      else if (index(may[w[j]], " " row[k] " ")) { print "check-includes: the rules run in a circle through " row[k]; bad = 1 }
    }
  }
  if (bad) exit 2
}
NF == 0 { next }
{
  # "./folder/file.cpp:12:#include \"x/y.h\""
  c = index($0, ":"); path = substr($0, 3, c - 3); rest = substr($0, c + 1)
  c = index(rest, ":"); where = path ":" substr(rest, 1, c - 1); text = substr(rest, c + 1)
  dir = path; if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
  from = owner(dir)
  if (from == "") {
    if (!(dir in told)) broken(where, "src/" dir " has no row in the rules of scripts/check-includes.sh")
    told[dir] = 1
    next
  }
  quoted = text ~ /include[[:space:]]*"/
  name = text
  sub(/^[^<"]*[<"]/, "", name); sub(/[>"].*$/, "", name)
  # Qt belongs to the viewer; src/i18n (the languages of the texts) uses Qt Core only.
  if (!quoted && from == "i18n" && name ~ /^Q/ && name !~ /^Q(Core|CoreApplication|LibraryInfo|List|RegularExpression|Set|String|StringList|Translator)$/) {
    broken(where, from " may not include <" name ">: src/i18n uses Qt Core only")
    next
  }
  if (!quoted && from !~ /^(app(\/|$)|i18n$)/ && name ~ /^Q/) {
    broken(where, from " may not include <" name ">: only src/app and src/i18n use Qt")
    next
  }
  if (name ~ /(^|\/)\.\.?\//) {
    broken(where, "\"" name "\" goes around the rules: name the header from src/, as \"folder/header.h\"")
    next
  }
  if (name !~ /\//) {
    # Output of the Qt tools (moc, uic) beside the file; every other header is named with its folder.
    if (quoted && name !~ /\.moc$|^(moc|ui)_/) broken(where, "\"" name "\": name the header with its folder, as \"" from "/" name "\"")
    next
  }
  hdir = name; sub(/\/[^\/]*$/, "", hdir)
  to = owner(hdir)
  if (to == "") {
    if (quoted) broken(where, "\"" name "\" is no header of a folder in the rules")
    next  # a system header in a folder of its own (<sys/stat.h>, <webp/decode.h>)
  }
  if (!index(may[from], " " to " "))
    broken(where, from " may not include \"" name "\" (" to "); " from " may include only " plain(may[from]))
}
END {
  if (errors) {
    printf "%d include(s) break the rules (scripts/check-includes.sh; docs/design-notes.md, \"Layers\")\n", errors
    exit 1
  }
}'
