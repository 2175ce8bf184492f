#!/usr/bin/env bash
# Formats the project's own C++ sources with the root .clang-format (clang-format 14, Debian 12's).
#   scripts/format.sh            rewrites every file that differs
#   scripts/format.sh --check    changes nothing; lists what differs and fails if anything does
#   scripts/format.sh [--check] FILE...   only these files
# The sources are the files git tracks (so never build trees or fonts/node_modules), less the
# generated tables, which their generators write and must be able to write again unchanged:
#   karvel/src/preset_browser/unicode_{lower,upper}_table.cpp   tools/make_*case_table.py
#   tests/karvel/fx_reference/fx_reference_data.h              recorded by fx_reference_test.cpp
# Another major version of clang-format breaks some lines differently: set CLANG_FORMAT to a
# version 14 binary where the default one is not.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

cf=${CLANG_FORMAT:-}
if [ -z "$cf" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
      cf=$candidate
      break
    fi
  done
fi
if [ -z "$cf" ]; then
  echo "format.sh: clang-format not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi
version=$("$cf" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != "14" ]; then
  echo "format.sh: $cf is version ${version:-unknown}, the house style is kept with version 14" >&2
fi

generated='^(karvel/src/preset_browser/unicode_(lower|upper)_table\.cpp|tests/karvel/fx_reference/fx_reference_data\.h)$'
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' '*.c' | grep -Ev "$generated")
fi
((${#files[@]})) || exit 0

jobs=${JOBS:-$(nproc)}
if ((check)); then
  # --dry-run --Werror reports each difference as an error and fails on the first file with one.
  if ! printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$jobs" "$cf" --style=file --dry-run --Werror; then
    echo "format.sh: files above differ from .clang-format; run scripts/format.sh to rewrite them" >&2
    exit 1
  fi
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$jobs" "$cf" --style=file -i
fi
