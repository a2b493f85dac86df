#include "app/menus/layout_editor_trace.h"

#include <cstdlib>
#include <iostream>

#include "assets/crc32.h"

namespace zorvane::app {

void write_layout_editor_line(std::ostream& out, const simulation::GameSimulation& game,
                              std::string_view editor, std::string_view action) {
  out << "runtime-layout-editor: " << editor << " " << action
      << " map=" << assets::crc32(game.map_vm.save_state())
      << " objects=" << assets::crc32(game.pool.save_state()) << " scene=" << game.scene_serial
      << "\n";
}

void trace_layout_editor_action(const simulation::GameSimulation& game, std::string_view editor,
                                std::string_view action) {
  if (std::getenv("ZORVANE_TEST_FRAMES") == nullptr || !game.runtime_options_toggled) return;
  write_layout_editor_line(std::cerr, game, editor, action);
}

}  // namespace zorvane::app
