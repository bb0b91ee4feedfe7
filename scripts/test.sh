#!/usr/bin/env bash
# Runs every test: the Linux build, the sanitizer builds and the Windows cross
# build under wine. Ends with one line "N passed, N failed".
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${DRL_BUILD_ROOT:-$ROOT/build}
JOBS=$(nproc)
bash "$ROOT/scripts/setup.sh" || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

total_passed=0
total_failed=0
total_skipped=0

# ctest prints "NN% tests passed, F tests failed out of T".
count_results() {
  local log=$1 line t f
  line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -1)
  if [[ -z $line ]]; then
    total_failed=$((total_failed + 1)); return
  fi
  f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  t=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  local s
  s=$(grep -cE "^[[:space:]]*[0-9]+ - .*\(Skipped\)" "$log" || true)
  total_passed=$((total_passed + t - f - s))
  total_failed=$((total_failed + f))
  total_skipped=$((total_skipped + s))
}

# suite NAME CTEST_FILTER CMAKE_ARGS...
suite() {
  local name=$1 filter=$2; shift 2
  local dir=$BUILD_ROOT/$name log=$BUILD_ROOT/$name.log
  echo "== $name"
  mkdir -p "$dir"
  if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DDRL_WERROR=ON "$@" >"$log" 2>&1 ||
     ! cmake --build "$dir" -j"$JOBS" >>"$log" 2>&1; then
    tail -40 "$log"; echo "$name: build failed"
    total_failed=$((total_failed + 1)); return
  fi
  local args=(--test-dir "$dir" -j"$JOBS" --timeout 300 --output-on-failure)
  [[ -n $filter ]] && args+=(-R "$filter")
  # wine itself now and then fails to start a process under load; one retry
  # there (the log keeps the failed attempt).
  [[ $name == windows ]] && args+=(--repeat until-pass:2)
  ctest "${args[@]}" >>"$log" 2>&1
  grep -E "tests passed|\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Failed  " "$log" | tail -30
  count_results "$log"
}

start=$SECONDS

suite linux "" -DCMAKE_BUILD_TYPE=RelWithDebInfo

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite asan "" -DCMAKE_BUILD_TYPE=Debug -DDRL_SANITIZE=ON -DDRL_BUILD_BENCH=OFF

TSAN_OPTIONS=halt_on_error=1 \
  suite tsan "Concurrent|Thread|Lock|Bridge|MessageWindow|Timer|NotifyServer|ObjectEvents|SharedAttribute|ParamThreads" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRL_TSAN=ON -DDRL_BUILD_BENCH=OFF

# Windows tests run under wine on a virtual display, so that real windows
# (error window, clipboard, message windows) can be created.
display=99
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
sleep 1
mkdir -p "$BUILD_ROOT/windows"
source "$ROOT/scripts/wine-env.sh" "$BUILD_ROOT/windows"
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true' EXIT
suite windows "" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-posix.cmake" \
  -DDRL_BUILD_BENCH=OFF -DDRL_HOST_TOOLS_DIR="$BUILD_ROOT/linux/tools"

echo "(took $((SECONDS - start)) s)"
echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
[[ $total_failed -eq 0 ]]
