#!/usr/bin/env bash
# Sets up the machine, builds the test tree (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test. Extra arguments go to ctest, e.g. ./scripts/test.sh -L cpu
# Ends with a table of how long each phase took.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh"
# The layering holds (and its check still catches an upward include) and the sources are
# formatted, before anything is built.
check_layers() {
  "$ROOT/scripts/check_layers.sh" --self-test
  "$ROOT/scripts/check_layers.sh"
}
phase "check layers" check_layers
phase "check format" "$ROOT/scripts/check_format.sh"
# -g1: line tables and function names, all the sanitizers' stack traces need, at a fraction of the
# compile and link time of full debug information.
configure_and_build "$ROOT/build/test" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DZORVANE_SANITIZE=ON -DZORVANE_WARNINGS_AS_ERRORS=ON --
# The optimised program must keep building too (-O3 finds warnings the test tree does not).
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCHMARKS=OFF -- zorvane_pc
phase "tests" ctest --test-dir "$ROOT/build/test" --output-on-failure --parallel "$JOBS" "$@"
# Every reader of outside bytes under libFuzzer for a few seconds, and clang's sanitizers.
if [ $# -eq 0 ]; then
  "$ROOT/scripts/fuzz.sh" 3
fi
