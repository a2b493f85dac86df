#!/usr/bin/env bash
# Sets up the machine, builds the optimised program and runs it with the given arguments.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$ROOT/scripts/setup.sh"
configure_and_build "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release \
  -DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCHMARKS=OFF -- zorvane_pc
phase_forget
exec "$ROOT/build/release/app/zorvane_pc" "$@"
