#!/usr/bin/env bash
# Instructions per frame of the editor under callgrind, at UI scale 1.75 and at device scale
# 1.75: the window drawn again with nothing changed, frames while a voice moves the envelope
# feed, and the engine's refreshes with nothing changed. Instruction counts do not depend on
# the machine's load, unlike timings.
# Usage: bench/cost/callgrind_per_frame.sh [build dir] [page]   (default: build, 0)
set -euo pipefail
build=${1:-build}
page=${2:-0}
tool=$build/bench/tarnel_editor_cost
frames=${FRAMES:-10}
[ -x "$tool" ] || { echo "no $tool: build the target tarnel_editor_cost" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for kind in repaint playing refresh; do
  for scale in ui device; do
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*frames_measured*' \
      "$tool" "$kind" "$scale" "$frames" "$page" >"$out/stdout" 2>"$out/log"
    ir=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log")
    awk -v k="$kind" -v s="$scale" -v ir="$ir" -v n="$frames" -v what="$(cat "$out/stdout")" \
      'BEGIN { printf "%-8s %-6s %8.2f M instructions per frame   (%s)\n", k, s, ir / n / 1e6, what }'
  done
done
