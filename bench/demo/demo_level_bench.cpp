// The demo cartridge headless: booting an edition from "BOOT", and playing its first level
// through the simulation's logic tick. Reports ticks per second and the 65C816 instructions
// each tick takes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace {

using zorvane::simulation::GameSimulation;
using zorvane::testing::DemoEdition;
using zorvane::testing::DemoGame;

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select

void BM_DemoBoot(benchmark::State& state, bool ov) {
  const DemoEdition demo = zorvane::testing::demo_edition(ov);
  for (auto _ : state) {
    GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
    benchmark::DoNotOptimize(game.player_handle);
  }
  state.counters["boots_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The first level launched from the pre-game menu and played through the logic tick, steering
// and firing; launched afresh (untimed) as soon as the tick leaves the level, so that no tick of
// the results or the planet map (next to no work) thins the figures. The instructions are the
// tick's ROM calls and the strategies together.
void BM_DemoLevelTick(benchmark::State& state, bool ov) {
  const DemoEdition demo = zorvane::testing::demo_edition(ov);
  const auto launch = [&demo] {
    auto game = std::make_unique<DemoGame>(demo, zorvane::testing::DemoSoundPorts::kConsoleEcho);
    game->launch_level(kFirstLevel, 100);
    if (game->game.flow_state != zorvane::simulation::GameFlowState::kLevel) {
      throw std::runtime_error("the demo level did not start");
    }
    return game;
  };
  std::unique_ptr<DemoGame> game = launch();
  const uint16_t steering[] = {0,
                               zorvane::input::kButtonLeft,
                               zorvane::input::kButtonRight,
                               zorvane::input::kButtonUp,
                               zorvane::input::kButtonDown,
                               0};
  uint64_t instructions = 0;
  uint64_t strategies = 0;
  uint64_t tick = 0;
  for (auto _ : state) {
    const uint16_t held = zorvane::input::kButtonB | steering[(tick / 23) % 6];
    const zorvane::simulation::GameTickResult result = game->tick(held);
    instructions += result.rom_instructions + result.strategy_instructions;
    strategies += result.strategies_run;
    ++tick;
    // The retail tick may take the exit code in the frame the cartridge writes it.
    if (game->game.flow_state != zorvane::simulation::GameFlowState::kLevel ||
        game->exit_code() != 0) {
      state.PauseTiming();
      game = launch();
      state.ResumeTiming();
    }
  }
  state.counters["ticks_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["instructions_per_tick"] =
      static_cast<double>(instructions) / static_cast<double>(state.iterations());
  state.counters["strategies_per_tick"] =
      static_cast<double>(strategies) / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_DemoBoot, retail, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoBoot, ov, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DemoLevelTick, retail, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DemoLevelTick, ov, true)->Unit(benchmark::kMicrosecond);

}  // namespace
