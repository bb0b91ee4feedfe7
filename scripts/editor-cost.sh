#!/usr/bin/env bash
# Counts the instructions of the editor's drawing under callgrind, through the
# plug-in's entry (drl-testhost editor: effEditOpen, then effEditIdle 30 times
# a second, nothing clicked or changed):
#   - each render pass of the main window (CWindowRenderer::render); the first
#     one draws every sector (a full redraw), the later ones only what changed;
#   - each effEditIdle (the editor's idle: message pump, then the render pass
#     where the host's idle drives it);
#   - in a third session the host moves one parameter (OutGain) between two
#     idle calls: the largest later render pass is the redraw of that change
#     (its knob and read-out), set against the full redraw.
# Instruction counts hold on a busy machine, where times do not.
#   bash scripts/editor-cost.sh [BUILD_DIR] [MILLISECONDS]
# BUILD_DIR defaults to build/linux (a RelWithDebInfo build); MILLISECONDS (3000)
# is how long the editor stays open. Needs a display (DISPLAY), else runs the
# host under xvfb-run. The settings stores point at a fresh temporary folder.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${1:-$ROOT/build/linux}
MS=${2:-3000}
PLUGIN=$(find "$BUILD" -maxdepth 3 -name 'Miravel.so' -print -quit)
HOST=$BUILD/tools/TestHost/drl-testhost
[[ -n $PLUGIN && -x $HOST ]] || { echo "editor-cost: build Miravel and drl-testhost in $BUILD first"; exit 2; }
RUN=()
if [[ -z ${DISPLAY:-} ]]; then
  command -v xvfb-run >/dev/null || { echo "editor-cost: no DISPLAY and no xvfb-run"; exit 2; }
  RUN=(xvfb-run -a -s "-screen 0 1280x1024x24")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user" "$work/common"

# One callgrind run that dumps a profile after every call of $1; prints the
# instructions of each call, one a line, in call order. Further arguments go
# to the editor command.
perCall() {
  local fn=$1 name=$2
  shift 2
  XDG_CONFIG_HOME="$work/user" XDG_CONFIG_DIRS="$work/common" \
    "${RUN[@]}" valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" --collect-atstart=no \
    --toggle-collect="$fn" --dump-after="$fn" "$HOST" editor "$PLUGIN" -o "$work/$name.png" --ms "$MS" "$@" \
    >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; echo "editor-cost: the editor session failed"; exit 1; }
  local f
  for f in $(ls "$work/$name.out".* 2>/dev/null | sort -t. -k3 -n); do
    awk '/^(summary|totals):/ {print $2; exit}' "$f"
  done | awk '$1 > 0'
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print 0}'; }

renders=$(perCall 'drl::CWindowRenderer::render()' render)
idles=$(perCall 'drl::CAudioWrapperVSTEditor::idle()' idle)
moved=$(perCall 'drl::CWindowRenderer::render()' move --move OutGain=0.6)
moveRender=$(echo "$moved" | tail -n +2 | sort -n | tail -1)
full=$(echo "$renders" | head -1)
laterRenders=$(echo "$renders" | tail -n +2 | median)
quietIdle=$(echo "$idles" | tail -n +5 | median)
echo "editor-cost: render passes $(echo "$renders" | wc -l), effEditIdle calls $(echo "$idles" | wc -l)"
echo "editor-cost: first render pass (full redraw of the main window): $full instructions"
echo "editor-cost: later render passes, median: $laterRenders instructions"
echo "editor-cost: effEditIdle with nothing changed (median after the first four): $quietIdle instructions"
echo "editor-cost: render pass after a host change of OutGain: $moveRender instructions"
if [[ ${full:-0} -gt 0 ]]; then
  awk -v i="$quietIdle" -v f="$full" 'BEGIN {printf "editor-cost: quiet effEditIdle / full redraw: %.2f %%\n", 100 * i / f}'
  awk -v m="$moveRender" -v f="$full" 'BEGIN {printf "editor-cost: parameter-change redraw / full redraw: %.2f %%\n", 100 * m / f}'
fi
if [[ -n ${EDITOR_COST_ALL:-} ]]; then
  echo "render passes:" $renders
  echo "effEditIdle calls:" $idles
  echo "render passes with the parameter change:" $moved
fi
