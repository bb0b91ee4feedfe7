#!/usr/bin/env bash
# Builds the plug-in (Linux, release) from a fresh machine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
BUILD=${DRL_BUILD_ROOT:-$ROOT/build}/release
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRL_BUILD_TESTS=OFF -DDRL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
echo "Built $BUILD/plugin/Miravel.so"
# The plug-in's job: the command-line host renders a generated stereo test
# signal (two seconds at 48 kHz) through it at its default program and prints
# each output channel's level. No display is needed.
DISPLAY= "$BUILD/tools/TestHost/drl-testhost" render "$BUILD/plugin/Miravel.so" -o "$BUILD/demo.wav"
echo "Demo: $BUILD/demo.wav"
# A picture of the editor's main window, when there is a display or Xvfb to
# open it on; a machine without either only skips the picture.
editor=("$BUILD/tools/TestHost/drl-testhost" editor "$BUILD/plugin/Miravel.so" -o "$BUILD/editor.png")
if [ -n "${DISPLAY:-}" ] && "${editor[@]}"; then
  echo "Editor: $BUILD/editor.png"
elif command -v xvfb-run >/dev/null && xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${editor[@]}"; then
  echo "Editor: $BUILD/editor.png"
else
  echo "No editor picture (no display or Xvfb)."
fi
