/*
 * Builds a one-line summary of the game state for a layout editor's action and writes it to the
 * trace, so two lines can be compared to see whether the state moved.
 */
#include "app/menus/layout_editor_trace.h"

#include "assets/crc32.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

std::string layout_editor_line(const simulation::GameSimulation& game, std::string_view editor,
                               std::string_view action) {
  return "runtime-layout-editor: " + std::string(editor) + " " + std::string(action) +
         " map=" + std::to_string(assets::crc32(game.map_vm.save_state())) +
         " objects=" + std::to_string(assets::crc32(game.pool.save_state())) +
         " scene=" + std::to_string(game.scene_serial);
}

void trace_layout_editor_action(const simulation::GameSimulation& game, std::string_view editor,
                                std::string_view action) {
  // Tested before the line is built, so other runs don't serialise both states here.
  if (!diagnostics::test_run() || !game.runtime_options_toggled) return;
  diagnostics::write_line(layout_editor_line(game, editor, action));
}

}  // namespace zorvane::app
