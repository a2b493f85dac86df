// SEAMS: operations of the tick's input and sound work and of the route work that the menu, the
// level launch and the scene reset call. They stand in until those arrive and are replaced by
// them; only the sound-effect queue already behaves as the cartridge's port-3 ring does, so the
// menu's sounds can be seen.
#include <vector>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// SEAM: the radio-message state and the coprocessor bitmap.
void GameSimulation::clear_communications() {}

// SEAM: the map of a route stage through the route table.
uint32_t GameSimulation::selected_route_stage(uint16_t /*stage*/) {
  return 0;
}

}  // namespace zorvane::simulation
