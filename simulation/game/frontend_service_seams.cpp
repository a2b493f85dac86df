// SEAMS: operations of the tick's input and sound work and of the route work that the menu, the
// level launch and the scene reset call. They stand in until those arrive and are replaced by
// them; only the sound-effect queue already behaves as the cartridge's port-3 ring does, so the
// menu's sounds can be seen.
#include <vector>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// SEAM: the controller words in the cartridge's RAM.
void GameSimulation::write_input(const input::TickInput& /*input*/) {}

// SEAM: the per-video-phase music and sound-effect handshakes.
void GameSimulation::service_audio_irq(std::vector<uint8_t>& /*sound_commands*/) {}

// The port-3 effect ring: 16 bytes at "SDPORT3", read index "SDGPT3", write index "SDSPT3"; a
// full ring (one slot kept free) drops the effect.
void GameSimulation::queue_sound_effect(uint8_t command) {
  const uint8_t write = map_vm.read_native_byte(sdspt3_address) & 0x0FU;
  const uint8_t read = map_vm.read_native_byte(sdgpt3_address) & 0x0FU;
  const uint8_t next = (write + 1U) & 0x0FU;
  if (next == read) return;
  map_vm.write_native_byte(sdport3_address + write, command);
  map_vm.write_native_byte(sdspt3_address, next);
}

// SEAM: the radio-message state and the coprocessor bitmap.
void GameSimulation::clear_communications() {}

// SEAM: the map of a route stage through the route table.
uint32_t GameSimulation::selected_route_stage(uint16_t /*stage*/) {
  return 0;
}

}  // namespace zorvane::simulation
