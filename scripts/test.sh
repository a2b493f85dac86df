#!/usr/bin/env bash
# Sets up the machine, builds the test tree (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs every test. Extra arguments go to ctest, e.g. ./scripts/test.sh -L cpu
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh"
configure_and_build "$ROOT/build/test" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
  -DZORVANE_SANITIZE=ON -DZORVANE_WARNINGS_AS_ERRORS=ON --
cd "$ROOT/build/test"
ctest --output-on-failure --parallel "$JOBS" "$@"
