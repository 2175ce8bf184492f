#!/usr/bin/env bash
# Lists the functions of the project's libraries longer than a limit (default 120 lines), longest
# first, as "lines file:line name". A function's extent runs from its first to its last line as
# Universal Ctags reads them (the `end:` field), so a signature over several lines counts. Exits 1
# when any function is over the limit, so a check can run it.
#   scripts/long_functions.sh              karvel, tarnel, wendral, wrapper and editor_runtime
#   scripts/long_functions.sh 80 karvel    another limit, other folders
# editor_runtime/juce/ (JUCE's own sources) is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${1:-120}
[ $# -gt 0 ] && shift
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(karvel tarnel wendral wrapper editor_runtime)
command -v ctags >/dev/null || { echo "needs Universal Ctags (ctags)" >&2; exit 2; }
ctags -f - --fields=+ne --kinds-C++=f --languages=C++ --exclude=editor_runtime/juce -R "${folders[@]}" |
  awk -F'\t' -v limit="$limit" '
    {
      line = ""; end = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) line = substr($i, 6)
        if ($i ~ /^end:/) end = substr($i, 5)
      }
      if (line != "" && end != "" && end - line + 1 > limit) print end - line + 1, $2 ":" line, $1
    }' |
  sort -k1,1nr -k2,2 |
  awk '{ print } END { exit NR > 0 }'
