#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format (with the repository's
# .clang-format) makes of it. Fix with: clang-format -i <file>
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
# In batches on every core the build may use.
if ! git ls-files -z -- '*.cpp' '*.h' |
  xargs -0 --no-run-if-empty -n 40 -P "${ZORVANE_JOBS:-$(nproc)}" clang-format --dry-run -Werror; then
  echo "check_format: the files above are not formatted; run clang-format -i on them" >&2
  exit 1
fi
