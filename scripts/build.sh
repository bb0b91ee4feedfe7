#!/usr/bin/env bash
# Builds the plug-in (Linux, release) from a fresh machine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/setup.sh"
BUILD=${DRL_BUILD_ROOT:-$ROOT/build}/release
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDRL_BUILD_TESTS=OFF -DDRL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
echo "Built $BUILD/plugin/Miravel.so"
# The plug-in's job, run on its built-in defaults through the command-line host.
"$BUILD/tools/TestHost/drl-testhost" "$BUILD/plugin/Miravel.so"
