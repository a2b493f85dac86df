# Shared by the build scripts: configure and build one tree of the project.
# usage: configure_and_build <build-dir> <cmake options...> -- <targets...>
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${ZORVANE_JOBS:-$(nproc)}

configure_and_build() {
  local build_dir=$1
  shift
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  local launcher=()
  # Paths below the project are hashed relative to it, so a fresh clone elsewhere reuses the cache.
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=true
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$build_dir" -G Ninja "${launcher[@]}" "${options[@]}"
  fi
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  cmake --build "$build_dir" --parallel "$JOBS" "${targets[@]}"
}
