#!/usr/bin/env bash
# Keeps the layering: every project include must point at a folder the including folder may use.
# Areas sit lowest first; a folder may include its own files and those of the folders its row
# names. tests/, bench/ and fuzz/ may include anything. A folder with no row fails, so a new area is
# placed on purpose. SDL's headers (<SDL3/...>) count as the folder "SDL": only the rows that name
# it may include them.
#
# usage: check_layers.sh [ROOT]     check the tree at ROOT (default: this clone)
#        check_layers.sh --self-test  show that planted upward includes fail and a clean tree passes
set -euo pipefail

# folder pattern | folders it may include ("!pattern" forbids what a wider pattern allowed; an
# entry ending in ".h" allows that one header). The first row whose pattern matches the including
# folder applies. The simulation never includes the renderers: what both read of the effects and
# the settings' values is in catalogue/.
LOW='diagnostics catalogue platform/* resources shaders assets assets/import state timing cpu/65816 simulation/*'
CPU_RENDER='render render/* !render/gpu !render/gpu/*'
GPU_BASE="diagnostics catalogue resources shaders shaders/* assets assets/import state timing simulation/* $CPU_RENDER"
# The process state the driver's libraries below the process read: records, no code of the process.
PROCESS_RECORDS='app/driver/process_state.h app/driver/run_switches.h app/driver/fixture_schedule.h'
LAYERS="
diagnostics        | diagnostics
catalogue          | catalogue
platform/*         | diagnostics platform/*
resources          | resources
resources/title_logos | resources/title_logos
shaders            | shaders
assets             | diagnostics assets
state              | diagnostics assets state
timing             | diagnostics timing
cpu/65816          | diagnostics cpu/65816
assets/import      | diagnostics platform/* resources assets assets/import state timing SDL
simulation/math    | diagnostics assets simulation/math
simulation/console | diagnostics assets state timing cpu/65816 simulation/math simulation/console
simulation/objects | diagnostics assets state timing simulation/math simulation/console simulation/objects
simulation/map     | diagnostics assets state timing cpu/65816 simulation/math simulation/console simulation/objects simulation/map
simulation/game    | diagnostics assets state timing cpu/65816 simulation/* resources/title_logos catalogue
audio              | diagnostics platform/* assets assets/import state timing simulation/* audio audio/*
audio/output       | diagnostics platform/* assets assets/import state timing simulation/* audio audio/* SDL
audio/*            | diagnostics platform/* assets assets/import state timing simulation/* audio audio/*
render/gpu/packing | diagnostics assets simulation/math render/software render/gpu/packing
render/gpu/device  | diagnostics shaders shaders/* render/gpu/device SDL
render/gpu/geometry | $GPU_BASE render/gpu/device render/gpu/packing render/gpu/geometry SDL
render/gpu/lighting | $GPU_BASE render/gpu/device render/gpu/lighting SDL
render/gpu/scene   | $GPU_BASE render/gpu/device render/gpu/packing render/gpu/geometry render/gpu/lighting render/gpu/scene SDL
render/gpu/effects | $GPU_BASE render/gpu/device render/gpu/effects SDL
render/gpu         | $GPU_BASE render/gpu SDL
render             | diagnostics catalogue resources shaders assets assets/import state timing simulation/* $CPU_RENDER
render/*           | diagnostics catalogue resources shaders assets assets/import state timing simulation/* $CPU_RENDER
app/driver/frame   | $LOW $CPU_RENDER app/shell app/window app/menus app/driver/frame
app/driver/scenery | $LOW $CPU_RENDER app/shell app/window app/driver/frame app/driver/scenery
app/driver/loop    | $LOW audio audio/* $CPU_RENDER app/shell app/window app/menus app/input app/update app/driver/frame app/driver/scenery app/driver/loop app/driver/process_state.h SDL
app/driver/test_runs | $LOW audio audio/* $CPU_RENDER app/shell app/window app/menus app/input app/driver/frame app/driver/scenery app/driver/loop app/driver/test_runs $PROCESS_RECORDS SDL
app/driver         | $LOW audio audio/* $CPU_RENDER app/shell app/window app/menus app/input app/update app/driver app/driver/* SDL
app/driver/*       |
app                | $LOW audio audio/* render render/* app app/* SDL
app/*              | $LOW audio audio/* render render/* app app/* !app/driver !app/driver/* SDL
tools              | * !tests !tests/* !bench !bench/* !SDL
tools/*            | * !tests !tests/* !bench !bench/* !SDL
tests              | *
tests/*            | *
bench              | *
bench/*            | *
fuzz               | *
"

# Top-level folders of the project; a quoted include starting elsewhere is a third-party header.
PROJECT_FOLDERS=" app assets audio bench catalogue cpu diagnostics fuzz platform render resources shaders simulation state tests timing tools "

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

# 0 when the header `resolved` in folder `target` is allowed by the row `allowed`.
may_include() {
  local target=$1 resolved=$2 allowed=$3 entry subject verdict=1
  set -f  # the row's patterns are globs for [[ ]], not for the shell
  for entry in $allowed; do
    subject=$target
    [[ $entry == *.h ]] && subject=$resolved
    if [[ $entry == !* ]]; then
      # shellcheck disable=SC2053
      [[ $subject == ${entry#!} ]] && verdict=1
    else
      # shellcheck disable=SC2053
      [[ $subject == $entry ]] && verdict=0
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
    if [[ $include == *\<SDL* ]]; then
      include=${include#*<}
      include=${include%%>*}
      resolved=$include
      target=SDL
    else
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
    fi
    if [ -z "$ALLOWED" ]; then
      echo "check_layers: $file:$line: folder $folder has no row in the layer table" >&2
      failures=$((failures + 1))
      skip=$file
      continue
    fi
    if ! may_include "$target" "$resolved" "$ALLOWED"; then
      local shown=\"$include\"
      [ "$target" = SDL ] && shown="<$include>"
      echo "check_layers: $file:$line includes $shown: $folder may not include $target" \
        "(allowed: $ALLOWED)" >&2
      failures=$((failures + 1))
    fi
  done < <(find "$root" \( -name '.*' -o -name 'build*' \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) -print0 | sort -z |
    xargs -0 --no-run-if-empty grep -H -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<SDL)' ||
    true)
  if [ "$failures" -gt 0 ]; then
    echo "check_layers: $failures include(s) break the layering" >&2
    return 1
  fi
}

# Writes `text` (printf escapes allowed) into the file `path` below the self-test's tree.
plant() {
  mkdir -p "$(dirname "$1")"
  printf '%b' "$2" >"$1"
}

self_test() {
  local work status=0
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  # A clean tree: every include here is allowed.
  plant "$work/simulation/console/bridge.cpp" \
    '#include "assets/rom_image.h"\n#include <vector>\n#include "lodepng.h"\n'
  plant "$work/tests/render/t.cpp" \
    '#include "simulation/console/bridge.h"\n#include "render/gpu/x.h"\n#include <SDL3/SDL.h>\n'
  plant "$work/render/post/beside.cpp" '#include "beside.h"\n'
  plant "$work/simulation/game/settings.cpp" '#include "catalogue/effect_catalogue.h"\n'
  plant "$work/app/driver/loop/main_loop.cpp" \
    '#include "app/driver/process_state.h"\n#include "app/driver/frame/f.h"\n#include <SDL3/SDL.h>\n'
  plant "$work/app/driver/test_runs/hooks.cpp" \
    '#include "app/driver/run_switches.h"\n#include "app/driver/loop/main_loop.h"\n'
  plant "$work/app/driver/process.cpp" \
    '#include "app/driver/test_runs/hooks.h"\n#include "app/driver/scenery/s.h"\n'
  plant "$work/app/driver/scenery/s.cpp" '#include "app/driver/frame/f.h"\n'
  plant "$work/render/gpu/scene/encoder.cpp" \
    '#include "render/gpu/geometry/raster.h"\n#include "render/gpu/lighting/fog.h"\n#include <SDL3/SDL_gpu.h>\n'
  plant "$work/render/gpu/effects/taa.cpp" \
    '#include "render/gpu/device/pipeline.h"\n#include "render/scene/replay.h"\n'
  plant "$work/audio/output/out.cpp" '#include <SDL3/SDL_audio.h>\n'
  plant "$work/assets/import/dialog.cpp" '#include <SDL3/SDL_dialog.h>\n'
  plant "$work/app/window/window.cpp" '#include "render/gpu/device/pipeline.h"\n#include <SDL3/SDL.h>\n'
  touch "$work/assets/rom_image.h" "$work/render/post/beside.h"
  mkdir -p "$work/catalogue" && touch "$work/catalogue/effect_catalogue.h"
  if ! check_tree "$work" 2>"$work/clean.log"; then
    echo "check_layers self-test: a clean tree was refused:" >&2
    cat "$work/clean.log" >&2
    status=1
  fi
  # Each planted include must be reported by its own line.
  plant "$work/assets/rom_image.cpp" '#include "simulation/console/bridge.h"\n'
  plant "$work/render/post/bloom.cpp" '#include "render/gpu/pipeline.h"\n'
  plant "$work/widgets/w.cpp" '#include "assets/rom_image.h"\n'
  plant "$work/simulation/game/frame.cpp" '#include "render/software/framebuffer.h"\n'
  plant "$work/app/driver/frame/up.cpp" '#include "app/driver/loop/run_state.h"\n'
  plant "$work/app/driver/frame/sdl.cpp" '#include <SDL3/SDL_events.h>\n'
  plant "$work/app/driver/scenery/up.cpp" '#include "app/driver/loop/run_state.h"\n'
  plant "$work/app/driver/loop/hooks.cpp" '#include "app/driver/test_runs/fixtures.h"\n'
  plant "$work/app/driver/loop/run.cpp" '#include "app/driver/run.h"\n'
  plant "$work/app/driver/test_runs/up.cpp" '#include "app/driver/process.h"\n'
  plant "$work/app/driver/gpu.cpp" '#include "render/gpu/device/pipeline.h"\n'
  plant "$work/app/driver/loop/gpu.cpp" '#include "render/gpu/scene/encoder.h"\n'
  plant "$work/app/driver/editor/e.cpp" '#include "app/driver/process_state.h"\n'
  plant "$work/app/window/up.cpp" '#include "app/driver/process_state.h"\n'
  plant "$work/render/gpu/device/app.cpp" '#include "app/window/window.h"\n'
  plant "$work/render/gpu/packing/sdl.cpp" '#include <SDL3/SDL_gpu.h>\n'
  plant "$work/render/gpu/device/up.cpp" '#include "render/gpu/geometry/raster.h"\n'
  plant "$work/render/gpu/geometry/up.cpp" '#include "render/gpu/scene/encoder.h"\n'
  plant "$work/render/gpu/lighting/side.cpp" '#include "render/gpu/geometry/raster.h"\n'
  plant "$work/render/gpu/scene/up.cpp" '#include "render/gpu/effects/taa.h"\n'
  plant "$work/render/gpu/effects/side.cpp" '#include "render/gpu/geometry/raster.h"\n'
  plant "$work/simulation/console/sdl.cpp" '#include <SDL3/SDL_timer.h>\n'
  plant "$work/audio/msu/sdl.cpp" '#include <SDL3/SDL_audio.h>\n'
  local expected=(
    'check_layers: assets/rom_image.cpp:1 includes "simulation/console/bridge.h": assets may not include simulation/console'
    'check_layers: render/post/bloom.cpp:1 includes "render/gpu/pipeline.h": render/post may not include render/gpu'
    'check_layers: widgets/w.cpp:1: folder widgets has no row in the layer table'
    'check_layers: simulation/game/frame.cpp:1 includes "render/software/framebuffer.h": simulation/game may not include render/software'
    'check_layers: app/driver/frame/up.cpp:1 includes "app/driver/loop/run_state.h": app/driver/frame may not include app/driver/loop'
    'check_layers: app/driver/frame/sdl.cpp:1 includes <SDL3/SDL_events.h>: app/driver/frame may not include SDL'
    'check_layers: app/driver/scenery/up.cpp:1 includes "app/driver/loop/run_state.h": app/driver/scenery may not include app/driver/loop'
    'check_layers: app/driver/loop/hooks.cpp:1 includes "app/driver/test_runs/fixtures.h": app/driver/loop may not include app/driver/test_runs'
    'check_layers: app/driver/loop/run.cpp:1 includes "app/driver/run.h": app/driver/loop may not include app/driver'
    'check_layers: app/driver/test_runs/up.cpp:1 includes "app/driver/process.h": app/driver/test_runs may not include app/driver'
    'check_layers: app/driver/gpu.cpp:1 includes "render/gpu/device/pipeline.h": app/driver may not include render/gpu/device'
    'check_layers: app/driver/loop/gpu.cpp:1 includes "render/gpu/scene/encoder.h": app/driver/loop may not include render/gpu/scene'
    'check_layers: app/driver/editor/e.cpp:1: folder app/driver/editor has no row in the layer table'
    'check_layers: app/window/up.cpp:1 includes "app/driver/process_state.h": app/window may not include app/driver'
    'check_layers: render/gpu/device/app.cpp:1 includes "app/window/window.h": render/gpu/device may not include app/window'
    'check_layers: render/gpu/packing/sdl.cpp:1 includes <SDL3/SDL_gpu.h>: render/gpu/packing may not include SDL'
    'check_layers: render/gpu/device/up.cpp:1 includes "render/gpu/geometry/raster.h": render/gpu/device may not include render/gpu/geometry'
    'check_layers: render/gpu/geometry/up.cpp:1 includes "render/gpu/scene/encoder.h": render/gpu/geometry may not include render/gpu/scene'
    'check_layers: render/gpu/lighting/side.cpp:1 includes "render/gpu/geometry/raster.h": render/gpu/lighting may not include render/gpu/geometry'
    'check_layers: render/gpu/scene/up.cpp:1 includes "render/gpu/effects/taa.h": render/gpu/scene may not include render/gpu/effects'
    'check_layers: render/gpu/effects/side.cpp:1 includes "render/gpu/geometry/raster.h": render/gpu/effects may not include render/gpu/geometry'
    'check_layers: simulation/console/sdl.cpp:1 includes <SDL3/SDL_timer.h>: simulation/console may not include SDL'
    'check_layers: audio/msu/sdl.cpp:1 includes <SDL3/SDL_audio.h>: audio/msu may not include SDL'
  )
  if check_tree "$work" 2>"$work/planted.log"; then
    echo "check_layers self-test: planted bad includes were accepted" >&2
    status=1
  fi
  local want
  for want in "${expected[@]}"; do
    if ! grep -qF -- "$want" "$work/planted.log"; then
      echo "check_layers self-test: missing the line: $want" >&2
      status=1
    fi
  done
  # Nothing else was reported: the clean tree's includes stay allowed beside the planted ones.
  local reported
  reported=$(grep -c '^check_layers: [^0-9]' "$work/planted.log" || true)
  if [ "$reported" != "${#expected[@]}" ]; then
    echo "check_layers self-test: $reported lines for ${#expected[@]} planted includes" >&2
    status=1
  fi
  [ "$status" -eq 0 ] || cat "$work/planted.log" >&2
  return $status
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_tree "$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)"
fi
