// Logic ticks of a level over the test cartridge: the tick's own work (the video phases, the
// sound service, the pad variables, the object copies around every routine call, dust and
// particles) with stub routines that return at once, so the figure is the simulation's share of
// a tick, not the cartridge's.
#include <benchmark/benchmark.h>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/game_cartridge.h"

namespace {

using zorvane::input::TickInput;
using zorvane::simulation::GameSimulation;
using zorvane::simulation::TimingMode;
using zorvane::testing::GameCartridge;
using zorvane::testing::GameCartridgeImage;

void BM_GameTick(benchmark::State& state, bool ov, TimingMode timing) {
  const GameCartridgeImage image = (ov ? GameCartridge::ov() : GameCartridge::retail()).build();
  GameSimulation game(image.rom, image.symbols, "LEVEL1_1", {}, true);
  game.timing_mode = timing;
  const TickInput input{.held = zorvane::input::kButtonB | zorvane::input::kButtonUp};
  for (auto _ : state) {
    const auto result = game.tick(input);
    benchmark::DoNotOptimize(result.rom_instructions);
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_GameTick, retail, false, TimingMode::kUnlocked)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameTick, enhanced_edition, true, TimingMode::kUnlocked)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GameTick, retail_cartridge_pacing, false, TimingMode::kOriginal)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
