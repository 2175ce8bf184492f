#!/usr/bin/env bash
# Runs clang-tidy (version 14, Debian 12's clang-tidy package) with the root .clang-tidy over the
# project's own sources; fails on any finding.
#   scripts/tidy.sh                 every source of the release tree
#   scripts/tidy.sh karvel tarnel   only the sources below these folders
#   scripts/tidy.sh FILE.cpp...     only these files
# The compile commands come from a tree of the release configuration in build-tidy/ (override
# with TIDY_BUILD_DIR), configured only, never built, with the unity groups and precompiled
# headers off: clang-tidy has to see each file as written, and it cannot read GCC's precompiled
# headers. Headers are checked through the sources that include them. Left out: JUCE and the
# other third-party code (editor_runtime/juce/ compiles JUCE's own sources), the generated tables (karvel/src/preset_browser/unicode_*_table.cpp,
# the embedded fonts and factory bank in the build tree), fuzz/, which has its own tree, and the
# files clang 14 cannot parse: they capture structured bindings in lambdas, which C++20 allows and
# clang accepts from version 16 on (listed in `unparsed` below).
# Cost: a full run took 31.6 CPU-minutes (8.8 minutes of wall time at 5 jobs on a shared 8-core
# machine; most of it is parsing JUCE's headers for the editor files), karvel/ alone 2.5: past
# what CI can spare (docs/DEVELOPING.md, "The CI budget", has what a run costs), so CI does not run it.
# Run it over the folders you changed before sending them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tidy=${CLANG_TIDY:-}
if [ -z "$tidy" ]; then
  for candidate in clang-tidy-14 clang-tidy; do
    if command -v "$candidate" >/dev/null 2>&1; then
      tidy=$candidate
      break
    fi
  done
fi
if [ -z "$tidy" ]; then
  echo "tidy.sh: clang-tidy not found (Debian: apt-get install clang-tidy)" >&2
  exit 2
fi

build=${TIDY_BUILD_DIR:-$root/build-tidy}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_UNITY=OFF -DTARNEL_PCH=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

# Every source the tree compiles, as a path from the repository root; then the ones asked for.
mapfile -t all < <(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
root = sys.argv[2]
unparsed = {"wendral/src/widgets/effect_views/delay_taps.cpp", "tests/tarnel/engine/engine_test.cpp",
            "tests/wendral/panels/effect_panel_test.cpp"}
files = {os.path.relpath(os.path.join(e["directory"], e["file"]), root) for e in json.load(open(sys.argv[1]))}
for f in sorted(files):
    if not f.startswith(("..", "build", "editor_runtime/juce/")) and "/unicode_" not in f and f not in unparsed:
        print(f)
EOF
)
files=()
if (($#)); then
  for arg in "$@"; do
    arg=${arg%/}
    for f in "${all[@]}"; do
      if [ "$f" = "$arg" ] || [[ "$f" == "$arg"/* ]]; then
        files+=("$f")
      fi
    done
  done
else
  files=("${all[@]}")
fi
if ((${#files[@]} == 0)); then
  echo "tidy.sh: no source of the tree matches: $*" >&2
  exit 2
fi

# Only the checks of .clang-tidy count; the compiler's own warnings are the build's business.
jobs=${JOBS:-$(nproc)}
echo "tidy.sh: ${#files[@]} files, $jobs at a time"
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" "$tidy" -p "$build" --quiet \
  --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option
