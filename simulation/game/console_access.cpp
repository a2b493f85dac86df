// The read-outs' and the tick steps' small ways into the console: side-effect-free peeks, ROM
// calls from the tick's register set, colour uploads and the display's dark test.
#include <vector>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// A peek without a value (an address outside RAM) reads as 0.
uint8_t GameSimulation::peek8(uint32_t address) const {
  return map_vm.bridge().peek_ram8(address).value_or(0);
}

uint16_t GameSimulation::peek16(uint32_t address) const {
  return map_vm.bridge().peek_ram16(address).value_or(0);
}

// A, X, Y, D = 0 (A as given), S = $01FF, DB = $00, P = $24: 8-bit accumulator, 16-bit index.
uint64_t GameSimulation::call_tick_routine(uint32_t routine, uint64_t limit, bool service_transfers,
                                           uint16_t a) {
  Wdc65816Registers registers{.a = a, .sp = 0x01FF, .p = 0x24};
  return map_vm.call_native_routine(routine, registers, limit, service_transfers);
}

void GameSimulation::copy_words_to_cgram(uint32_t source, uint16_t first_colour, size_t count) {
  std::vector<uint16_t> colours(count);
  for (size_t i = 0; i < count; ++i) {
    colours[i] = map_vm.read_native_word(source + 2 * static_cast<uint32_t>(i));
  }
  map_vm.bridge().write_cgram(first_colour, colours);
}

// A fade has run out to black: no step left and nothing on screen.
bool GameSimulation::screen_dark() const {
  return map_vm.fade_step() == 0 && map_vm.brightness() == 0;
}

}  // namespace zorvane::simulation
