// The lines of a tick that saw a scripted press: the press with the bomb count around it, then
// the camera distances; a cartridge without one of them says so once and leaves its line out.
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/driver/test_runs/scripted_input_trace.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string gate_line(const char* name, const simulation::GameSimulation& game,
                      const assets::SymbolMap& symbols) {
  const uint32_t address = *symbols.first(name, assets::SymbolSpace::kRam);
  return std::string("scripted-input-gate: ") + name + "=" +
         std::to_string(game.map_vm.read_native_word(address));
}

TEST(ScriptedInputTrace, TheDemoLacksTheViewDistanceAndSaysSoOnce) {
  const testing::DemoEdition edition = testing::demo_edition(false);
  ASSERT_FALSE(edition.symbols.contains("VIEWDIST"));
  simulation::GameSimulation game(edition.rom, edition.symbols, "LEVEL1_1", {}, true);
  diagnostics::ScopedCapture capture;
  const ScriptedInputTrace trace(edition.symbols);
  EXPECT_THAT(capture.lines(),
              ElementsAre("test-fixture: skipped=scripted-input-gate missing=VIEWDIST"));

  diagnostics::ScopedCapture ticks;
  const int32_t before = ScriptedInputTrace::bombs(game);
  game.tick({0x0080, 0x0080, 0});
  trace.after_tick(game, 7, 0x0080, before);
  trace.after_tick(game, 8, 0x0080, before);
  // A in flight drops a bomb.
  const std::string bombs =
      std::to_string(before) + "->" + std::to_string(ScriptedInputTrace::bombs(game));
  EXPECT_THAT(ticks.lines(), ElementsAre("scripted-input: frame=7 pressed=128 bombs=" + bombs,
                                         gate_line("OUTDIST", game, edition.symbols),
                                         "scripted-input: frame=8 pressed=128 bombs=" + bombs,
                                         gate_line("OUTDIST", game, edition.symbols)));
}

TEST(ScriptedInputTrace, ACartridgeWithBothWordsPrintsBothInOrder) {
  const testing::DemoEdition edition = testing::demo_edition(false);
  // A view distance named on the word after OUTDIST, after the image's own names.
  const uint32_t outdist = *edition.symbols.first("OUTDIST", assets::SymbolSpace::kRam);
  char extra[48];
  std::snprintf(extra, sizeof extra, "VIEWDIST $%06X\n", outdist + 2);
  const assets::SymbolMap symbols = assets::SymbolMap::parse(
      tools::demo::retail_symbols(tools::demo::default_cartridge_build()) + extra);
  simulation::GameSimulation game(edition.rom, symbols, "LEVEL1_1", {}, true);
  game.map_vm.write_native_word(outdist + 2, 0x1234);

  diagnostics::ScopedCapture capture;
  const ScriptedInputTrace trace(symbols);
  EXPECT_THAT(capture.lines(), IsEmpty());
  trace.after_tick(game, 1, 0x1000, -1);
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "scripted-input-gate: VIEWDIST=4660");
  EXPECT_EQ(lines[2], gate_line("OUTDIST", game, symbols));
}

}  // namespace
}  // namespace zorvane::app
