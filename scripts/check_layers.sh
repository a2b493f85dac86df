#!/usr/bin/env bash
# Keeps the layering: every project include must point at a folder the including folder may use.
# Areas sit lowest first; a folder may include its own files and those of the folders its row
# names. tests/, bench/ and fuzz/ may include anything. A folder with no row fails, so a new area is
# placed on purpose.
#
# usage: check_layers.sh [ROOT]     check the tree at ROOT (default: this clone)
#        check_layers.sh --self-test  show that planted upward includes fail and a clean tree passes
set -euo pipefail

# folder pattern | folders it may include ("!pattern" forbids what a wider pattern allowed).
# The first row whose pattern matches the including folder applies.
LAYERS='
diagnostics        | diagnostics
platform/*         | diagnostics platform/*
resources          | resources
resources/title_logos | resources/title_logos
shaders            | shaders
assets             | diagnostics assets
state              | diagnostics assets state
timing             | diagnostics timing
cpu/65816          | diagnostics cpu/65816
assets/import      | diagnostics platform/* resources assets assets/import state timing
simulation/math    | diagnostics assets simulation/math
simulation/console | diagnostics assets state timing cpu/65816 simulation/math simulation/console
simulation/objects | diagnostics assets state timing simulation/math simulation/console simulation/objects
simulation/map     | diagnostics assets state timing cpu/65816 simulation/math simulation/console simulation/objects simulation/map
simulation/game    | diagnostics assets state timing cpu/65816 simulation/* resources/title_logos render render/effects
audio              | diagnostics platform/* assets assets/import state timing simulation/* audio audio/*
audio/*            | diagnostics platform/* assets assets/import state timing simulation/* audio audio/*
render/gpu/packing | diagnostics assets simulation/math render/software render/gpu/packing
render/gpu         | diagnostics resources shaders assets assets/import state timing simulation/* render render/*
render             | diagnostics resources shaders assets assets/import state timing simulation/* render render/* !render/gpu !render/gpu/*
render/*           | diagnostics resources shaders assets assets/import state timing simulation/* render render/* !render/gpu !render/gpu/*
app                | diagnostics platform/* resources shaders assets assets/import state timing cpu/65816 simulation/* audio audio/* render render/* app app/*
app/*              | diagnostics platform/* resources shaders assets assets/import state timing cpu/65816 simulation/* audio audio/* render render/* app app/*
tools              | * !tests !tests/* !bench !bench/*
tools/*            | * !tests !tests/* !bench !bench/*
tests              | *
tests/*            | *
bench              | *
bench/*            | *
fuzz               | *
'

# Top-level folders of the project; a quoted include starting elsewhere is a third-party header.
PROJECT_FOLDERS=" app assets audio bench cpu diagnostics fuzz platform render resources shaders simulation state tests timing tools "

# The table's rows, parsed once: ROW_PATTERNS[i] applies ROW_ALLOWED[i].
ROW_PATTERNS=()
ROW_ALLOWED=()
while IFS='|' read -r pattern allowed; do
  pattern=${pattern// /}
  [ -z "$pattern" ] && continue
  read -r -a words <<<"$allowed"
  ROW_PATTERNS+=("$pattern")
  ROW_ALLOWED+=("${words[*]}")
done <<<"$LAYERS"
unset pattern allowed words

# Sets ALLOWED to the row of allowed patterns for `folder`, or to nothing when no row matches.
# Runs in this shell (no subshell per file): the check reads hundreds of files.
declare -A ALLOWED_CACHE=()
allowed_for() {
  local folder=$1 i
  if [ -n "${ALLOWED_CACHE[$folder]+set}" ]; then
    ALLOWED=${ALLOWED_CACHE[$folder]}
    return
  fi
  ALLOWED=
  for i in "${!ROW_PATTERNS[@]}"; do
    # shellcheck disable=SC2053  # the row's pattern is a glob on purpose
    if [[ $folder == ${ROW_PATTERNS[$i]} ]]; then
      ALLOWED=${ROW_ALLOWED[$i]}
      break
    fi
  done
  ALLOWED_CACHE[$folder]=$ALLOWED
}

# 0 when `target` folder is allowed by the row `allowed`.
may_include() {
  local target=$1 allowed=$2 entry verdict=1
  set -f  # the row's patterns are globs for [[ ]], not for the shell
  for entry in $allowed; do
    if [[ $entry == !* ]]; then
      # shellcheck disable=SC2053
      [[ $target == ${entry#!} ]] && verdict=1
    else
      # shellcheck disable=SC2053
      [[ $target == $entry ]] && verdict=0
    fi
  done
  set +f
  return $verdict
}

check_tree() {
  local root=$1 failures=0 record file line include resolved folder target skip=
  # One grep over every source file (sorted), each matching line as path:line:text.
  while IFS= read -r record; do
    file=${record%%:*}
    record=${record#*:}
    line=${record%%:*}
    include=${record#*:}
    file=${file#"$root"/}
    [ "$file" = "$skip" ] && continue
    folder=.
    [[ $file == */* ]] && folder=${file%/*}
    allowed_for "$folder"
    include=${include#*\"}
    include=${include%%\"*}
    # A path that exists beside the including file is relative to it; anything else is
    # relative to the project root (generated headers included).
    if [ -e "$root/$folder/$include" ] && [[ $include != */* || ! -e $root/$include ]]; then
      resolved=$folder/$include
    else
      resolved=$include
    fi
    [[ $PROJECT_FOLDERS == *" ${resolved%%/*} "* ]] || continue
    target=${resolved%/*}
    if [ -z "$ALLOWED" ]; then
      echo "check_layers: $file:$line: folder $folder has no row in the layer table" >&2
      failures=$((failures + 1))
      skip=$file
      continue
    fi
    if ! may_include "$target" "$ALLOWED"; then
      echo "check_layers: $file:$line includes \"$include\": $folder may not include $target" \
        "(allowed: $ALLOWED)" >&2
      failures=$((failures + 1))
    fi
  done < <(find "$root" \( -name '.*' -o -name 'build*' \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) -print0 | sort -z |
    xargs -0 --no-run-if-empty grep -H -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' || true)
  if [ "$failures" -gt 0 ]; then
    echo "check_layers: $failures include(s) break the layering" >&2
    return 1
  fi
}

self_test() {
  local work status=0
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/assets" "$work/simulation/console" "$work/render/post" "$work/render/gpu" \
    "$work/tests/render" "$work/widgets"
  printf '#include "assets/rom_image.h"\n#include <vector>\n#include "lodepng.h"\n' \
    >"$work/simulation/console/bridge.cpp"
  printf '#include "simulation/console/bridge.h"\n#include "render/gpu/x.h"\n' >"$work/tests/render/t.cpp"
  printf '#include "beside.h"\n' >"$work/render/post/beside.cpp"
  touch "$work/assets/rom_image.h" "$work/render/post/beside.h"
  if ! check_tree "$work" 2>"$work/clean.log"; then
    echo "check_layers self-test: a clean tree was refused:" >&2
    cat "$work/clean.log" >&2
    status=1
  fi
  # Each planted include must be reported by its own line.
  printf '#include "simulation/console/bridge.h"\n' >"$work/assets/rom_image.cpp"
  printf '#include "render/gpu/pipeline.h"\n' >"$work/render/post/bloom.cpp"
  printf '#include "assets/rom_image.h"\n' >"$work/widgets/w.cpp"
  local expected=(
    'check_layers: assets/rom_image.cpp:1 includes "simulation/console/bridge.h": assets may not include simulation/console'
    'check_layers: render/post/bloom.cpp:1 includes "render/gpu/pipeline.h": render/post may not include render/gpu'
    'check_layers: widgets/w.cpp:1: folder widgets has no row in the layer table'
  )
  if check_tree "$work" 2>"$work/planted.log"; then
    echo "check_layers self-test: planted bad includes were accepted" >&2
    status=1
  fi
  local want
  for want in "${expected[@]}"; do
    if ! grep -qF -- "$want" "$work/planted.log"; then
      echo "check_layers self-test: missing the line: $want" >&2
      cat "$work/planted.log" >&2
      status=1
    fi
  done
  return $status
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_tree "$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
fi
