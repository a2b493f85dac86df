#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/, one per reader of outside bytes) with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs the processor suite built the same way
# (clang's sanitizer sees pointer arithmetic that GCC's does not), then runs each fuzz target for
# a while from a seed corpus its own writers made. The test command runs it for 3 seconds each;
# a longer run: ./scripts/fuzz.sh 60   (corpora stay in build/fuzz/corpus/ between runs).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=${1:-3}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found; skipped"
  exit 0
fi

CC=clang CXX=clang++ configure_and_build "$ROOT/build/fuzz" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DZORVANE_SANITIZE=ON -DZORVANE_FUZZ=ON -DZORVANE_WARNINGS_AS_ERRORS=OFF \
  -DZORVANE_BUILD_BENCHMARKS=OFF -- zorvane_fuzz_all zorvane_tests_cpu

phase "fuzz: processor suite" "$ROOT/build/fuzz/tests/cpu/zorvane_tests_cpu" --gtest_brief=1

phase_begin "fuzz: $seconds s per target"
for target in "$ROOT"/build/fuzz/fuzz/zorvane_fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/zorvane_fuzz_}
  corpus="$ROOT/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  log="$ROOT/build/fuzz/$name.log"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$ROOT/build/fuzz/$name-" \
      "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz: $name found a fault (input kept under build/fuzz/$name-*)" >&2
    exit 1
  fi
  echo "fuzz: $name $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs"
done
phase_end
