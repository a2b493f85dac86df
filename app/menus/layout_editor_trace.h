// The test trace line of the layout editors: which editor did what, with checksums of the game's
// state at that moment, so a scripted run can show that opening and closing an editor leaves the
// game where it was.
#pragma once

#include <string>
#include <string_view>

#include "simulation/game/game_simulation.h"

namespace zorvane::app {

// "runtime-layout-editor: " name action " map=" crc " objects=" crc " scene=" serial, only in
// a test run (ZORVANE_TEST_FRAMES set) while the options run over the game.
void trace_layout_editor_action(const simulation::GameSimulation& game, std::string_view editor,
                                std::string_view action);
// The line itself, without its end.
std::string layout_editor_line(const simulation::GameSimulation& game, std::string_view editor,
                               std::string_view action);

}  // namespace zorvane::app
