#!/usr/bin/env bash
# Instructions per frame of the editor under callgrind, at UI scale 1.75 and at device scale
# 1.75 (SCALES=plain: 1100 x 700 at device scale 1): the window drawn again with nothing
# changed, frames while a voice moves the envelope feed, the same with an LFO routed to two
# destinations, and the engine's refreshes with nothing changed (KINDS and SCALES pick fewer). Instruction counts do not depend on
# the machine's load, unlike timings.
#
# A frame's cost is the marginal cost of extra frames: the tool runs FRAMES and then 2 x FRAMES
# frames and the difference is divided by FRAMES, so what the first frames pay once (pictures
# and caches filled) is not spread over the rest.
# Usage: bench/cost/callgrind_per_frame.sh [build dir] [page]   (default: build, 0)
set -euo pipefail
build=${1:-build}
page=${2:-0}
tool=$build/bench/tarnel_editor_cost
frames=${FRAMES:-10}
[ -x "$tool" ] || { echo "no $tool: build the target tarnel_editor_cost" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {  # kind scale frames -> instructions in frames_measured
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect='*frames_measured*' \
    "$tool" "$1" "$2" "$3" "$page" >"$out/stdout" 2>"$out/log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$out/log"
}
for kind in ${KINDS:-repaint playing routed refresh}; do
  for scale in ${SCALES:-ui device}; do
    few=$(count "$kind" "$scale" "$frames")
    many=$(count "$kind" "$scale" $((2 * frames)))
    awk -v k="$kind" -v s="$scale" -v a="$few" -v b="$many" -v n="$frames" -v what="$(cat "$out/stdout")" \
      'BEGIN { printf "%-8s %-6s %8.2f M instructions per frame   (%s)\n", k, s, (b - a) / n / 1e6, what }'
  done
done
