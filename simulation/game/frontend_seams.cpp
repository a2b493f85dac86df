// Handlers that the logic tick and the video phases call at their places in the frame but that
// belong to other concerns: the native and OV pre-game menus, the planet map and its
// presentation, level exit, results and ending, and god mode. Each is a marked seam that does
// nothing until its concern replaces it; the tick's order around them is fixed already.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// SEAM: OV pre-game menu.
GameTickResult GameSimulation::tick_ov_pregame_menu(const input::TickInput& /*input*/) {
  return {};
}

// SEAM: planet map.
GameTickResult GameSimulation::tick_planet_map(const input::TickInput& /*input*/) {
  return {};
}

// SEAM: continue screen.
GameTickResult GameSimulation::tick_continue_screen(const input::TickInput& /*input*/) {
  return {};
}

// SEAM: ending and total-score sequence.
GameTickResult GameSimulation::tick_end_game_sequence(const input::TickInput& /*input*/) {
  return {};
}

// SEAM: stage results.
GameTickResult GameSimulation::tick_stage_results(const input::TickInput& /*input*/) {
  return {};
}

// SEAM: level exit.
void GameSimulation::service_level_exit() {}

// SEAM: level exit.
void GameSimulation::update_special_exit() {}

// SEAM: stage results.
void GameSimulation::advance_retail_stage_tally() {}

// SEAM: stage results.
void GameSimulation::finish_stage_results() {}

// SEAM: level exit.
void GameSimulation::service_transfer_request() {}

// SEAM: OV pre-game menu; until it is built the entry only sets the flow state and phase it
// leads to, as the other screen entries do.
void GameSimulation::enter_ov_pregame_menu(bool /*page3*/) {
  set_flow(GameFlowState::kOvPregameMenu, FrontendPhase::kOvMenuFadingIn);
}

// SEAM: ending and music pack.
void GameSimulation::advance_msu_fade() {}

// SEAM: planet map presentation.
void GameSimulation::animate_planet_frame(bool /*advance*/) {}

// SEAM: planet map.
void GameSimulation::set_planet_route_lines(bool /*show*/, bool /*whole*/) {}

// SEAM: planet map presentation.
void GameSimulation::update_planet_ship_sprite() {}

// SEAM: planet map presentation.
void GameSimulation::draw_selected_planet(bool /*centre*/, bool /*advance*/) {}

// SEAM: planet map presentation.
void GameSimulation::prepare_planet_briefing_graphics() {}

// SEAM: planet map presentation.
void GameSimulation::begin_planet_briefing() {}

}  // namespace zorvane::simulation
