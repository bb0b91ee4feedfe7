#!/usr/bin/env bash
# Sourced: prepares a wine prefix under the given build folder and starts one
# persistent wineserver, so that test executables start quickly.
# Usage: source scripts/wine-env.sh BUILD_DIR
drl_wine_build=$1
export WINEPREFIX=$drl_wine_build/wineprefix WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko installer prompts while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver64 -p 2>/dev/null || true
/usr/lib/wine/wine64 wineboot --init </dev/null >/dev/null 2>&1 || true
# The desktop process (explorer.exe /desktop) starts with the first program
# that needs it and keeps that program's standard output open until the last
# window of the run is gone, so CTest would count that whole time to one test
# (and hold its locks). Started here, with no test's output, it serves the
# whole run (on the display set at this point). A desktop still running
# (wineboot's, about to end) makes it end at once: it is started again until
# it stays.
for drl_wine_try in 1 2 3 4 5 6 7 8 9 10; do
  /usr/lib/wine/wine64 explorer.exe /desktop </dev/null >/dev/null 2>&1 &
  sleep 2
  kill -0 $! 2>/dev/null && break
done
unset drl_wine_try
