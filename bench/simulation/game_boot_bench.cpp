// Construction of the game simulation over the test cartridge: the owned parts, the symbol
// bindings, the cartridge's start-up routines and the player map, from a built image to the
// pre-game menu. The stub routines return at once, so this is the simulation's own share.
#include <benchmark/benchmark.h>

#include "simulation/game/game_simulation.h"
#include "tests/support/game_cartridge.h"

namespace {

using zorvane::simulation::GameSimulation;
using zorvane::testing::GameCartridge;
using zorvane::testing::GameCartridgeImage;

void BM_GameBoot(benchmark::State& state, bool ov) {
  const GameCartridgeImage image = (ov ? GameCartridge::ov() : GameCartridge::retail()).build();
  for (auto _ : state) {
    GameSimulation game(image.rom, image.symbols, "BOOT", {}, true);
    benchmark::DoNotOptimize(game.player_handle);
  }
  state.counters["boots_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_GameBoot, retail, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameBoot, enhanced_edition, true)->Unit(benchmark::kMicrosecond);

}  // namespace
