#!/usr/bin/env bash
# The desktop entry: desktop-file-validate has nothing to say about it, it
# passes the chosen files on (%F), and it offers the program for every page
# and archive type it reads: each extension of the format table and of the
# archive list whose type shared-mime-info knows has that type in MimeType=.
#   tests/desktop_entry_test.sh DESKTOP_FILE FORMAT_REGISTRY_CPP ARCHIVE_NAMES_CPP
set -euo pipefail
entry=${1:?usage: desktop_entry_test.sh DESKTOP_FILE FORMAT_REGISTRY_CPP ARCHIVE_NAMES_CPP}
formats=${2:?}
archives=${3:?}
fail=0

if out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ]; then :; else
  echo "desktop-file-validate: ${out:-failed}"; fail=1
fi
grep -q '^Exec=tintora %F$' "$entry" || { echo "Exec= does not pass the files on with %F"; fail=1; }

mimes=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' '\n' | sed '/^$/d')
[ -n "$mimes" ] || { echo "no MimeType="; exit 1; }

globs=/usr/share/mime/globs2
if [ -r "$globs" ]; then
  types=/usr/share/mime/types
  for m in $mimes; do
    grep -qx "$m" "$types" || { echo "MimeType $m is unknown to shared-mime-info"; fail=1; }
  done
  # ".jpg", ".jpeg" from `.extensions = {".jpg", ".jpeg"},` and `.alsoListed = ".jpe",`;
  # the archive list is one array of the same quoted extensions.
  exts=$( { grep -E '\.(extensions|alsoListed) = ' "$formats"; sed -n '/kArchiveExtensions\[\]/,/};/p' "$archives"; } |
          grep -oE '"\.[A-Za-z0-9]+"' | tr -d '"' | tr 'A-Z' 'a-z' | sort -u)
  [ -n "$exts" ] || { echo "no extensions read from $formats and $archives"; exit 1; }
  for e in $exts; do
    known=$(awk -F: -v g="*$e" 'tolower($3) == g { print $2 }' "$globs" | sort -u)
    [ -n "$known" ] || continue  # a type of its own nobody registered (.ufo)
    hit=0
    # A here-string, not a pipe: grep -q leaving early would kill the writer,
    # and pipefail would count the match as a miss.
    for k in $known; do grep -qx "$k" <<<"$mimes" && hit=1; done
    [ "$hit" = 1 ] || { echo "no MimeType for $e (shared-mime-info: $(echo $known))"; fail=1; }
  done
fi
[ "$fail" = 0 ] && echo "desktop entry: clean, $(printf '%s\n' "$mimes" | wc -l) types"
exit "$fail"
