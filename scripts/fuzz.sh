#!/usr/bin/env bash
# Runs the fuzz targets of tests/Fuzz for longer than the test script does.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS per target (default 600); TARGETs by name (default: all). Builds
# $DRL_BUILD_ROOT/fuzz (default build/fuzz) with clang, keeps each target's
# corpus in <build>/fuzz-corpus/<target> from one run to the next, runs
# DRL_FUZZ_PARALLEL targets at a time (default 1) and prints, per target, the
# executions, the coverage and whether it found a crash (saved as
# <build>/fuzz-artifacts/<target>-crash-...). Exits non-zero after a crash.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${DRL_BUILD_ROOT:-$ROOT/build}/fuzz
SECONDS_EACH=${1:-600}
shift || true
PARALLEL=${DRL_FUZZ_PARALLEL:-1}

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRL_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDRL_FUZZ=ON >/dev/null || exit 1
cmake --build "$BUILD" -j"$(nproc)" >/dev/null || { echo "fuzz build failed"; exit 1; }

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in "$ROOT"/tests/Fuzz/*Fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
mkdir -p "$BUILD/fuzz-artifacts" "$BUILD/fuzz-logs"

run_target() {
  local name=$1 corpus=$BUILD/fuzz-corpus/$1 max_len=()
  mkdir -p "$corpus"
  # As tests/Fuzz/CMakeLists.txt: the readers of counts take inputs up to 64 KB.
  case $name in PresetFuzz | StateChunkFuzz | DocumentFuzz) max_len=(-max_len=65536) ;; esac
  "$BUILD/tests/Fuzz/$name" -max_total_time="$SECONDS_EACH" "${max_len[@]}" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$BUILD/fuzz-artifacts/$name-" "$corpus" "$ROOT/tests/Fuzz/Corpus/$name" \
    >"$BUILD/fuzz-logs/$name.log" 2>&1
}

running=0
for name in "${targets[@]}"; do
  run_target "$name" &
  running=$((running + 1))
  if ((running >= PARALLEL)); then wait -n; running=$((running - 1)); fi
done
wait

status=0
for name in "${targets[@]}"; do
  log=$BUILD/fuzz-logs/$name.log
  runs=$(grep -oE "^stat::number_of_executed_units: [0-9]+" "$log" | grep -oE "[0-9]+$")
  done_line=$(grep -E "DONE +cov:" "$log" | tail -1)
  cov=$(grep -oE "cov: [0-9]+" <<<"$done_line" | grep -oE "[0-9]+")
  ft=$(grep -oE "ft: [0-9]+" <<<"$done_line" | grep -oE "[0-9]+")
  corp=$(grep -oE "corp: [0-9]+/[0-9]+[a-zA-Z]*" <<<"$done_line" | cut -d' ' -f2)
  if grep -qE "^SUMMARY: |ERROR: libFuzzer" "$log"; then
    echo "$name: CRASH after ${runs:-?} executions (see $log)"
    status=1
  else
    echo "$name: ${runs:-?} executions, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?}"
  fi
done
exit $status
