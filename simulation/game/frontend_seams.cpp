// Handlers that the logic tick calls at its places in the frame but that belong to the OV
// pre-game menu. Each is a marked seam until that concern replaces it; the tick's order around
// them is fixed already.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// SEAM: OV pre-game menu.
GameTickResult GameSimulation::tick_ov_pregame_menu(const input::TickInput& /*input*/) {
  return {};
}

// SEAM: OV pre-game menu; until it is built the entry only sets the flow state and phase it
// leads to, as the other screen entries do.
void GameSimulation::enter_ov_pregame_menu(bool /*page3*/) {
  set_flow(GameFlowState::kOvPregameMenu, FrontendPhase::kOvMenuFadingIn);
}

}  // namespace zorvane::simulation
