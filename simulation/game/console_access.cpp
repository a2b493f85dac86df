// The read-outs' and the frame palette's small ways into the console: side-effect-free word
// peeks and colour uploads.
#include <vector>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {

// A peek without a value (an address outside RAM) reads as 0.
uint16_t GameSimulation::peek_word(uint32_t address) const {
  return map_vm.bridge().peek_ram16(address).value_or(0);
}

void GameSimulation::copy_words_to_cgram(uint32_t source, uint16_t first_colour, size_t count) {
  std::vector<uint16_t> colours(count);
  for (size_t i = 0; i < count; ++i) {
    colours[i] = map_vm.read_native_word(source + 2 * static_cast<uint32_t>(i));
  }
  map_vm.bridge().write_cgram(first_colour, colours);
}

}  // namespace zorvane::simulation
