#!/usr/bin/env bash
# Counts the instructions of one block of PluginBench rows under callgrind
# (default: the fused loop, the VST and the wrapper rows at 512- and 64-frame
# blocks, and the fused loop and VST rows of every stage on and of eight
# channels): only the rows' block loop is counted (warm-up and timed blocks, not
# the set-up or the output check), divided by the blocks it ran. Instruction
# counts hold on a busy machine, where times do not.
#   bash scripts/process-cost.sh [BUILD_DIR] [ROW_REGEX...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/linux}
shift || true
BENCH=$BUILD/bench/PluginBench
[[ -x $BENCH ]] || { echo "process-cost: build PluginBench in $BUILD first"; exit 2; }
ROWS=("$@")
[[ ${#ROWS[@]} -gt 0 ]] || ROWS=('BM_FusedLoop/512$' 'BM_PluginVst/512$' 'BM_PluginWrapper/512$' 'BM_FusedLoop/64$' 'BM_PluginVst/64$'
                                   'BM_PluginWrapper/64$' 'BM_FusedLoopAllStages/512$' 'BM_PluginVstAllStages/512$'
                                   'BM_FusedLoopAllStages/64$' 'BM_PluginVstAllStages/64$' 'BM_FusedLoop8/512$'
                                   'BM_PluginVst8/512$' 'BM_FusedLoop8/64$' 'BM_PluginVst8/64$')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for row in "${ROWS[@]}"; do
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --collect-atstart=no \
    --toggle-collect='*runBlocks*' "$BENCH" --benchmark_filter="$row" \
    --benchmark_min_time=0.02 >"$work/valgrind.log" 2>&1 ||
    { cat "$work/valgrind.log"; echo "process-cost: PluginBench failed"; exit 1; }
  python3 - "$work/cg.out" "$row" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
total = int(re.search(r'^(?:summary|totals): (\d+)', text, re.M).group(1))
ids = set(re.findall(r'^c?fn=\((\d+)\) \(anonymous namespace\)::C\w+Runner::run\(int\)', text, re.M))
lines = text.split('\n')
calls = 0
for i, line in enumerate(lines[:-1]):
    m = re.match(r'^cfn=\((\d+)\)', line)
    if m and m.group(1) in ids and lines[i + 1].startswith('calls='):
        calls += int(lines[i + 1].split('=')[1].split()[0])
print(f"process-cost: {sys.argv[2]}: {calls} blocks, {total / max(calls, 1):.0f} instructions per block")
PY
done
