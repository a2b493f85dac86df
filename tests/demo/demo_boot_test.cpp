// Both editions of the demo cartridge boot from "BOOT" through the cartridge's own start-up.
#include <gtest/gtest.h>

#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::testing {
namespace {

TEST(DemoBoot, BothEditionsBootIntoThePregameMenu) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  for (const DemoEdition& edition : {retail_edition(build), ov_edition(build)}) {
    SCOPED_TRACE(edition.name);
    const simulation::GameSimulation game(edition.rom, edition.symbols, "BOOT", {}, true);
    EXPECT_EQ(game.flow_state, simulation::GameFlowState::kPregameMenu);
    EXPECT_EQ(game.pool.active_count(), 5U);
  }
}

}  // namespace
}  // namespace zorvane::testing
