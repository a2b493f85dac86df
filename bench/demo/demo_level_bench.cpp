// The demo cartridge headless: booting an edition from "BOOT", and flying its first level
// frame by frame (the cartridge's object update and map script, every strategy, the
// particles), restarted whenever it ends. Reports frames per second and the 65C816
// instructions each frame takes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_flight.h"

namespace {

using zorvane::simulation::GameSimulation;
using zorvane::testing::DemoEdition;
using zorvane::testing::DemoFlight;

DemoEdition edition(bool ov) {
  const zorvane::tools::demo::CartridgeBuild build =
      zorvane::tools::demo::default_cartridge_build();
  return ov ? zorvane::testing::ov_edition(build) : zorvane::testing::retail_edition(build);
}

void BM_DemoBoot(benchmark::State& state, bool ov) {
  const DemoEdition demo = edition(ov);
  for (auto _ : state) {
    GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
    benchmark::DoNotOptimize(game.player_handle);
  }
  state.counters["boots_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DemoLevelFrame(benchmark::State& state, bool ov) {
  const DemoEdition demo = edition(ov);
  GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
  DemoFlight flight(game);
  flight.start_map("LEVEL1_1");
  const uint16_t steering[] = {0,
                               zorvane::testing::kPadLeft,
                               zorvane::testing::kPadRight,
                               zorvane::testing::kPadUp,
                               zorvane::testing::kPadDown,
                               0};
  uint64_t instructions = 0;
  uint64_t frame = 0;
  for (auto _ : state) {
    const uint16_t held = zorvane::testing::kPadB | steering[(frame / 23) % 6];
    instructions += flight.frame(held);
    ++frame;
    if (flight.word("LEVELFINISHED") != 0) {
      state.PauseTiming();
      flight.start_map("LEVEL1_1");
      state.ResumeTiming();
    }
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["instructions_per_tick"] =
      static_cast<double>(instructions) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_DemoBoot, retail, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoBoot, ov, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoLevelFrame, retail, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoLevelFrame, ov, true)->Unit(benchmark::kMicrosecond);

}  // namespace
