// Save and load of the whole simulation over the test cartridge: the section a slot file holds
// (host fields, pool, map machine with the console's RAM, particles, dust), and the load's work
// of building a fresh simulation from it, checking it and swapping it in. The section is about
// 350 KB, nearly all of it the console's RAM and picture state; the CRC-32 of the three nested
// containers (game, map machine, console) and the copies of those bytes from one container into
// the next take most of the time.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/game_cartridge.h"

namespace {

using zorvane::input::TickInput;
using zorvane::simulation::GameSimulation;
using zorvane::testing::GameCartridge;
using zorvane::testing::GameCartridgeImage;

struct FlyingGame {
  explicit FlyingGame(bool ov)
      : image((ov ? GameCartridge::ov() : GameCartridge::retail()).build()),
        game(image.rom, image.symbols, "LEVEL1_1", {}, true) {
    const TickInput input{.held = zorvane::input::kButtonB | zorvane::input::kButtonUp};
    for (int tick = 0; tick < 10; ++tick) game.tick(input);
  }
  GameCartridgeImage image;
  GameSimulation game;
};

void BM_GameSaveState(benchmark::State& state, bool ov) {
  FlyingGame flying(ov);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> saved = flying.game.save_state();
    bytes = saved.size();
    benchmark::DoNotOptimize(saved.data());
  }
  state.counters["section_bytes"] = static_cast<double>(bytes);
}

void BM_GameLoadState(benchmark::State& state, bool ov) {
  FlyingGame flying(ov);
  const std::vector<uint8_t> saved = flying.game.save_state();
  for (auto _ : state) {
    std::unique_ptr<GameSimulation> restored = flying.game.restored_state(saved);
    flying.game.swap_state(*restored);
    restored.reset();
    benchmark::DoNotOptimize(flying.game.scene_serial);
  }
}

BENCHMARK_CAPTURE(BM_GameSaveState, retail, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameSaveState, enhanced_edition, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameLoadState, retail, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameLoadState, enhanced_edition, true)->Unit(benchmark::kMicrosecond);

}  // namespace
