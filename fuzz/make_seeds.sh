#!/usr/bin/env bash
# Regenerates the seed corpora in fuzz/corpus/ (kept in the repository): the states, texts
# and note events from the make_seeds program of the fuzz build tree, and bank seeds cut
# from the shipped bank (whole, its first preset alone, two presets compact).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$root/build-fuzz}
rm -rf "$here/corpus/clap_state" "$here/corpus/vst3_state" "$here/corpus/param_text" \
       "$here/corpus/note_events" "$here/corpus/bank_reader"
"$BUILD_DIR/make_seeds" "$here/corpus"
mkdir -p "$here/corpus/bank_reader"
bank=$root/tarnel/src/presets/factory_bank.json
cp "$bank" "$here/corpus/bank_reader/shipped_bank"
python3 - "$bank" "$here/corpus/bank_reader" <<'PY'
import json, sys
bank = json.load(open(sys.argv[1]))
out = sys.argv[2]
first = dict(bank, presets=bank["presets"][:1])
open(f"{out}/first_preset", "w").write(json.dumps(first, indent=2) + "\n")
two = dict(bank, presets=bank["presets"][1:3])
open(f"{out}/two_presets_compact", "w").write(json.dumps(two, separators=(",", ":")))
open(f"{out}/empty_bank", "w").write('{"presets":[]}')
PY
