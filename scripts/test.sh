#!/usr/bin/env bash
# Runs every test: the Linux build, the plug-in in real hosts, the sanitizer
# builds and the Windows cross build under wine. Ends with one line
# "N passed, N failed".
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_ROOT=${DRL_BUILD_ROOT:-$ROOT/build}
JOBS=$(nproc)

# The plug-in that the real-host step checks in Ardour and Qtractor (a path
# in the Linux build), its effect name, and the parameter that step sets: its
# index, its name (as the test host takes it) and a normalised value.
REAL_HOST_PLUGIN=plugin/Miravel.so
REAL_HOST_NAME=Miravel
REAL_HOST_PARAM_INDEX=10
REAL_HOST_PARAM_NAME=OutGain
REAL_HOST_VALUE=0.15

# The threaded tests, run in the ThreadSanitizer build (which builds only the
# programs holding them).
TSAN_FILTER="Concurrent|Thread|Lock|Bridge|MessageWindow|Timer|NotifyServer|ObjectEvents|SharedAttribute|ParamThreads|EditorWaits"
mkdir -p "$BUILD_ROOT"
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

# cpu: sets cpu_now to the user plus system seconds of the child processes
# finished so far (times must run in this shell, not in a subshell).
cpu() {
  times >"$BUILD_ROOT/.times"
  cpu_now=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] }; printf "%d", t }' \
    "$BUILD_ROOT/.times")
}
# took NAME START CPU_START: the step's time and CPU time, in the output.
took() { cpu; echo "($1: $((SECONDS - $2)) s, CPU $((cpu_now - $3)) s)"; }

# suite NAME CTEST_FILTER CMAKE_ARGS...
suite() {
  local name=$1 filter=$2; shift 2
  local dir=$BUILD_ROOT/$name log=$BUILD_ROOT/$name.log suite_start=$SECONDS suite_cpu
  cpu; suite_cpu=$cpu_now
  echo "== $name"
  suite_steps "$name" "$dir" "$log" "$filter" "$@"
  took "$name" "$suite_start" "$suite_cpu"
}

suite_steps() {
  local name=$1 dir=$2 log=$3 filter=$4; shift 4
  mkdir -p "$dir"
  if ! cmake -S "$ROOT" -B "$dir" -G Ninja -DDRL_WERROR=ON "$@" >"$log" 2>&1 ||
     ! cmake --build "$dir" -j"$JOBS" >>"$log" 2>&1; then
    tail -40 "$log"; echo "$name: build failed"
    total_failed=$((total_failed + 1)); return
  fi
  # A whole test program is one test in the sanitizer and Windows builds: the
  # time limit covers all its tests.
  local args=(--test-dir "$dir" -j"$JOBS" --timeout 600 --output-on-failure)
  [[ -n $filter ]] && args+=(-R "$filter")
  # wine itself now and then fails to start a process under load; one retry
  # there (the log keeps the failed attempt).
  [[ $name == windows ]] && args+=(--repeat until-pass:2)
  ctest "${args[@]}" >>"$log" 2>&1
  # GoogleTest's "[  FAILED  ] Suite.Name" lines name the failing tests of a
  # program run whole; a window test that lacks its display says why.
  grep -E "tests passed|\*\*\*Failed|\*\*\*Timeout|\*\*\*Exception|Failed  |^\[  FAILED  \] [A-Za-z0-9_/]+\.[A-Za-z0-9_/]+|DRL_TEST_DISPLAY_REQUIRED is set" "$log" |
    awk '!seen[$0]++' | tail -40
  count_results "$log"
}

start=$SECONDS

# A virtual display for the window tests of every suite; the plug-in itself
# never opens the display when it loads. The window tests skip without a
# display, XTest or a window manager (openbox and icewm, which
# EditorWindowManagerTest starts on a display of its own), and the Windows
# test host's test needs xdotool there; this run provides
# them, so here such a skip fails (DRL_TEST_DISPLAY_REQUIRED), and a display
# that does not come up ends the run at once.
no_display() {
  echo "$1: the window tests cannot run"
  echo "0 passed, 1 failed, 0 skipped"
  exit 1
}
command -v openbox >/dev/null || no_display "openbox (the window manager) is not installed"
command -v icewm >/dev/null || no_display "icewm (the second window manager) is not installed"
command -v xdotool >/dev/null || no_display "xdotool (for the Windows test host's test) is not installed"
# Xvfb picks a display no other server holds and writes its number to
# descriptor 3 once it takes connections (a server started so makes no lock
# file, so lock files cannot tell which displays are free).
ready=$BUILD_ROOT/.xvfb-ready
rm -f "$ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -qE '^[0-9]+$' "$ready" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display=$(grep -E '^[0-9]+$' "$ready" 2>/dev/null | head -1)
[[ -n $display ]] || no_display "Xvfb did not start a display"
export DISPLAY=":$display" DRL_TEST_DISPLAY_REQUIRED=1

# The optimised Linux build: the plug-in, the tools, the benchmarks, and the
# tests of the built plug-in and tools. The unit tests run in the ASan+UBSan
# build below (every Linux test program) and, optimised, in the Windows build.
suite linux "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRL_UNIT_TESTS=OFF
# The other builds run the build-time tools (document compiler, asset
# generator, factory bank writer) of the Linux build rather than building
# them again, instrumented.
host_tools=-DDRL_HOST_TOOLS_DIR="$BUILD_ROOT/linux/tools"

# The plug-in in Ardour and Qtractor (scripts/real-hosts.sh): one counted
# step; a host that cannot run fails it, it never skips.
real_hosts() {
  local log=$BUILD_ROOT/real-hosts.log step_start=$SECONDS step_cpu
  cpu; step_cpu=$cpu_now
  echo "== real-hosts"
  if bash "$ROOT/scripts/real-hosts.sh" "$BUILD_ROOT/linux/$REAL_HOST_PLUGIN" \
       "$BUILD_ROOT/linux/tools/TestHost/drl-testhost" "$REAL_HOST_NAME" "$REAL_HOST_PARAM_INDEX" \
       "$REAL_HOST_PARAM_NAME" "$REAL_HOST_VALUE" >"$log" 2>&1; then
    grep -E "Found Plugin|^VST\||^value|real-hosts:" "$log"
    total_passed=$((total_passed + 1))
  else
    tail -40 "$log"; echo "real-hosts: failed"
    total_failed=$((total_failed + 1))
  fi
  took real-hosts "$step_start" "$step_cpu"
}
real_hosts

# The sanitizer and Windows builds run each test program whole, in one
# process (DRL_TEST_PER_PROGRAM): a process start is dear there. Most test
# sources of a folder build into one program there, compiled as one source
# (DRL_TEST_GROUPS). Those builds and the fuzz build compile the library
# sources in batches (DRL_UNITY_LIBRARIES); the Linux build above keeps one
# object per source. So that a source that compiles only after its
# batch-mates (one that lacks an include) fails here and not in a build of
# one object per source, each batched source is also compiled on its own,
# syntax only (DRL_SOURCES_ALONE): the test sources in the sanitizer build,
# the Windows layer's sources in the Windows build; the Linux build compiles
# every other library source on its own.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  suite asan "" -DCMAKE_BUILD_TYPE=Debug -DDRL_SANITIZE=ON -DDRL_BUILD_BENCH=OFF -DDRL_TEST_PER_PROGRAM=ON \
  -DDRL_TEST_GROUPS=ON -DDRL_UNITY_LIBRARIES=ON -DDRL_SOURCES_ALONE=^tests/ "$host_tools"

TSAN_OPTIONS=halt_on_error=1 \
  suite tsan "$TSAN_FILTER" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRL_TSAN=ON -DDRL_BUILD_BENCH=OFF \
  -DDRL_TEST_FILTER="$TSAN_FILTER" -DDRL_TEST_GROUPS=ON -DDRL_UNITY_LIBRARIES=ON "$host_tools"

# The fuzz targets of tests/Fuzz, built with clang (libFuzzer, ASan, UBSan),
# each fuzzing from its seed corpus for a short fixed time (DRL_FUZZ_SECONDS);
# scripts/fuzz.sh runs them for longer.
suite fuzz "" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDRL_FUZZ=ON \
  -DDRL_UNITY_LIBRARIES=ON "$host_tools"

# Windows tests run under wine on the same virtual display, so that real
# windows (error window, clipboard, message and visible windows) can be created.
mkdir -p "$BUILD_ROOT/windows"
source "$ROOT/scripts/wine-env.sh" "$BUILD_ROOT/windows"
trap '/usr/lib/wine/wineserver64 -k 2>/dev/null || true; kill $xvfb_pid 2>/dev/null || true' EXIT
suite windows "" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-posix.cmake" \
  -DDRL_BUILD_BENCH=OFF -DDRL_TEST_PER_PROGRAM=ON -DDRL_TEST_GROUPS=ON -DDRL_UNITY_LIBRARIES=ON \
  -DDRL_SOURCES_ALONE=/Win32/ "$host_tools"

took total "$start" 0
echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
[[ $total_failed -eq 0 ]]
