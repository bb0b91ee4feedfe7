#!/usr/bin/env bash
# Sourced: prepares a wine prefix under the given build folder and starts one
# persistent wineserver, so that test executables start quickly. CTest runs
# them through scripts/wine-run.sh (the cross build's emulator).
# Usage: source scripts/wine-env.sh BUILD_DIR
drl_wine_build=$1
export WINEPREFIX=$drl_wine_build/wineprefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver64 -p 2>/dev/null || true
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
