// Entries that let a scripted test run put the game into a chosen situation: a map script
// started at any address, and a ROM routine called with a chosen accumulator.
#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

void GameSimulation::start_map_at(uint32_t script) {
  reset_scene_transition_state();
  map_vm.start(script, player_handle);
  map_vm.advance_distance(1);
  ++scene_serial;
}

uint64_t GameSimulation::call_rom_routine(uint32_t routine, uint64_t limit, uint16_t a) {
  return run_routine(routine, limit, false, a);
}

}  // namespace zorvane::simulation
