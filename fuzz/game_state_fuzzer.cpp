// The simulation's 'GAM' section. The input is the section's payload; it is packed here with
// the right checksum so that mutations reach the field readers and the restore's checks instead
// of stopping at the container's.
#include <memory>
#include <span>
#include <stdexcept>

#include "assets/crc32.h"
#include "fuzz/fuzz_support.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "state/container.h"
#include "tests/support/game_cartridge.h"

namespace {

using zorvane::fuzz::Bytes;
using zorvane::simulation::GameSimulation;

struct RunningGame {
  RunningGame()
      : image(zorvane::testing::GameCartridge::ov().build()),
        game(image.rom, image.symbols, "LEVEL1_1", {}, true) {}
  uint32_t cartridge_id() const { return zorvane::assets::crc32(image.rom.bytes()); }
  Bytes payload() const {
    const Bytes section = game.save_state();
    const std::span<const uint8_t> payload =
        zorvane::state::unpack(section, zorvane::state::kGameSection, cartridge_id());
    return {payload.begin(), payload.end()};
  }

  zorvane::testing::GameCartridgeImage image;
  GameSimulation game;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    RunningGame running;
    std::vector<Bytes> seeds = {running.payload()};
    for (int tick = 0; tick < 3; ++tick) {
      running.game.tick({.held = zorvane::input::kButtonB, .pressed = zorvane::input::kButtonB});
    }
    seeds.push_back(running.payload());
    // A state from before the trailing settings.
    seeds.push_back(Bytes(seeds.back().begin(), seeds.back().end() - 39));
    return seeds;
  });
  return 0;
}

// The restore's promises: a refused state (std::runtime_error) leaves the running game as it
// was, and so does one that loads; what loads saves to a state that loads back to itself (the
// migrations and masks of an older state apply once). Any other exception is a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static RunningGame running;
  static const Bytes before = running.game.save_state();
  const Bytes section = zorvane::state::pack(zorvane::state::kGameSection, running.cartridge_id(),
                                             std::span<const uint8_t>(data, size));
  const auto restore = [](const Bytes& bytes) -> std::unique_ptr<GameSimulation> {
    try {
      return running.game.restored_state(bytes);
    } catch (const std::runtime_error&) {
      return nullptr;
    }
  };
  if (const std::unique_ptr<GameSimulation> restored = restore(section)) {
    const Bytes saved = restored->save_state();
    const std::unique_ptr<GameSimulation> again = restore(saved);
    zorvane::fuzz::require(again != nullptr && again->save_state() == saved,
                           "a restored state does not load back to itself");
  }
  zorvane::fuzz::require(running.game.save_state() == before, "a restore changed the running game");
  return 0;
}
