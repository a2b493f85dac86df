# Shared by the build scripts: configure and build one tree of the project, and time each phase.
# usage: configure_and_build <build-dir> <cmake options...> -- <targets...>
#        phase <name> <command...>     run a command as one timed phase of the run
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${ZORVANE_JOBS:-$(nproc)}

# Phase timing. The outermost script makes the log (ZORVANE_PHASE_LOG, inherited by the scripts it
# runs) and prints it as one table when it exits, however it exits; a phase cut short by a failure
# is listed as failed.
PHASE_NAME=
PHASE_START=0
PHASE_OWNER=

# Milliseconds since the epoch.
phase_clock() {
  local microseconds=${EPOCHREALTIME/[.,]/}
  echo "$((microseconds / 1000))"
}

# Milliseconds of processor time (user and system) of this shell's finished children, which
# include the compilers a build ran: read through the `times` builtin, in this shell.
PHASE_TIMES_FILE=
phase_cpu() {
  local line user system
  [ -n "$PHASE_TIMES_FILE" ] || PHASE_TIMES_FILE=$(mktemp "${TMPDIR:-/tmp}/zorvane-times.XXXXXX")
  times >"$PHASE_TIMES_FILE"
  { read -r line; read -r user system; } <"$PHASE_TIMES_FILE"
  PHASE_CPU_NOW=$(($(phase_ms "$user") + $(phase_ms "$system")))
}

# "1m2.345s" -> 62345
phase_ms() {
  local minutes=${1%%m*} rest=${1#*m}
  local seconds=${rest%%[.,]*} fraction=${rest#*[.,]}
  fraction=${fraction%s}000
  echo $((10#$minutes * 60000 + 10#$seconds * 1000 + 10#${fraction:0:3}))
}

phase_begin() {
  PHASE_NAME=$1
  PHASE_START=$(phase_clock)
  phase_cpu
  PHASE_CPU_START=$PHASE_CPU_NOW
}

# Records the running phase with its result (ok, or the failure's exit status).
phase_end() {
  local status=${1:-0} result=ok
  [ -n "$PHASE_NAME" ] || return 0
  [ "$status" -eq 0 ] || result="failed ($status)"
  phase_cpu
  printf '%s\t%s\t%s\t%s\n' "$PHASE_NAME" "$(($(phase_clock) - PHASE_START))" \
    "$((PHASE_CPU_NOW - PHASE_CPU_START))" "$result" >>"$ZORVANE_PHASE_LOG"
  PHASE_NAME=
}

phase() {
  phase_begin "$1"
  shift
  "$@"
  phase_end 0
}

phase_minutes() {
  local ms=$1
  printf '%d:%02d.%d' $((ms / 60000)) $((ms / 1000 % 60)) $((ms / 100 % 10))
}

# Wall time, and the processor time of the programs each phase ran (more than the wall time when
# a phase keeps several cores busy).
phase_table() {
  local name ms cpu result cpu_total=0
  echo
  echo "Phases ($JOBS jobs; load average at start ${PHASE_LOAD_START:-?}, at end $(cut -d' ' -f1-3 /proc/loadavg)):"
  printf '  %-28s %9s %9s\n' "phase" "wall" "cpu"
  while IFS=$'\t' read -r name ms cpu result; do
    printf '  %-28s %9s %9s  %s\n' "$name" "$(phase_minutes "$ms")" "$(phase_minutes "$cpu")" "$result"
    cpu_total=$((cpu_total + cpu))
  done <"$ZORVANE_PHASE_LOG"
  printf '  %-28s %9s %9s\n' "total" "$(phase_minutes $(($(phase_clock) - PHASE_RUN_START)))" \
    "$(phase_minutes "$cpu_total")"
}

# on_exit <command>: also run at exit (before the table), e.g. to remove a scratch folder.
EXIT_COMMANDS=()
on_exit() {
  EXIT_COMMANDS+=("$1")
}

phase_on_exit() {
  local status=$? command
  for command in "${EXIT_COMMANDS[@]}"; do eval "$command" || true; done
  phase_end "$status"
  rm -f "$PHASE_TIMES_FILE"
  if [ -n "$PHASE_OWNER" ]; then
    phase_table >&2
    rm -f "$ZORVANE_PHASE_LOG"
  fi
  return "$status"
}

if [ -z "${ZORVANE_PHASE_LOG:-}" ]; then
  ZORVANE_PHASE_LOG=$(mktemp "${TMPDIR:-/tmp}/zorvane-phases.XXXXXX")
  export ZORVANE_PHASE_LOG
  PHASE_OWNER=1
  PHASE_RUN_START=$(phase_clock)
  PHASE_LOAD_START=$(cut -d' ' -f1-3 /proc/loadavg)
fi
trap phase_on_exit EXIT
# Stopped from outside: exit with the signal's status, so the table lists the phase as failed.
trap 'exit 130' INT
trap 'exit 143' TERM

# For a script that ends by exec'ing another program: no table, no log left behind.
phase_forget() {
  trap - EXIT
  [ -z "$PHASE_OWNER" ] || rm -f "$ZORVANE_PHASE_LOG"
}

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
  local tree=${build_dir##*/}
  # Configured again when the options differ from those the tree was made with.
  local stamp="$build_dir/.zorvane-options" wanted
  wanted=$(printf '%s\n' "${launcher[@]}" "${options[@]}" "CC=${CC:-}" "CXX=${CXX:-}")
  if [ ! -f "$build_dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
    phase "configure $tree" cmake -S "$ROOT" -B "$build_dir" -G Ninja "${launcher[@]}" "${options[@]}"
    printf '%s\n' "$wanted" >"$stamp"
  fi
  local targets=()
  for target in "$@"; do targets+=(--target "$target"); done
  phase "build $tree" cmake --build "$build_dir" --parallel "$JOBS" "${targets[@]}"
}
