#!/usr/bin/env bash
# Counts the instructions of a scan-like session of the plug-in under
# callgrind: load the library, call VSTPluginMain, open and close the effect,
# unload the library (drl-testhost scan; only that call is counted, not the
# test host's own start). Instruction counts hold on a busy machine, where
# times do not.
#   bash scripts/load-cost.sh [BUILD_DIR] [LIMIT]
# BUILD_DIR defaults to build/linux (a RelWithDebInfo build); prints the total
# and the most expensive functions (inclusive); with LIMIT (instructions)
# exits non-zero when the total is above it. The settings stores point at a
# fresh temporary folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/linux}
LIMIT=${2:-}
PLUGIN=$(find "$BUILD" -maxdepth 3 -name 'Miravel.so' -print -quit)
HOST=$BUILD/tools/TestHost/drl-testhost
[[ -n $PLUGIN && -x $HOST ]] || { echo "load-cost: build Miravel and drl-testhost in $BUILD first"; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user" "$work/common"
DISPLAY= XDG_CONFIG_HOME="$work/user" XDG_CONFIG_DIRS="$work/common" \
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" --collect-atstart=no \
  --toggle-collect='*scanSession*' "$HOST" scan "$PLUGIN" >"$work/valgrind.log" 2>&1 ||
  { cat "$work/valgrind.log"; echo "load-cost: the scan session failed"; exit 1; }
total=$(awk '/^(summary|totals):/ {print $2; exit}' "$work/callgrind.out")
callgrind_annotate --inclusive=yes "$work/callgrind.out" >"$work/annotate.txt" 2>/dev/null || true
grep -E '^ *[0-9,]+ ' "$work/annotate.txt" | head -25 || true
echo "load-cost: scan session (dlopen, VSTPluginMain, effOpen, effClose, dlclose): $total instructions"
if [[ -n $LIMIT && $total -gt $LIMIT ]]; then
  echo "load-cost: above the limit of $LIMIT"
  exit 1
fi
