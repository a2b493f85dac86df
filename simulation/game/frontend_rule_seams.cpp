// Stand-ins for the controls screen's operations, which the front-end rules call: the entry
// only sets the flow state and phase it leads to, the other two do nothing until the controls
// screen's own work replaces them.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

void GameSimulation::enter_training() {
  set_flow(GameFlowState::kTraining, FrontendPhase::kNormal);
}

void GameSimulation::apply_control_type() {}

void GameSimulation::update_control_screen_sprites() {}

}  // namespace zorvane::simulation
