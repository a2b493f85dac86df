// Preview and editor runs play their level on before the first frame: when the advance stops, a
// quit during it, and the pre-game menu put over the advanced level.
#include <functional>

#include <gtest/gtest.h>

#include "app/driver/hosted_run_advance.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

// Ticks counted until the rule stops, the probe of each tick from `at`.
uint32_t ticks_until_stop(const std::function<AdvanceProbe(uint32_t)>& at) {
  HostedAdvanceRule rule;
  uint32_t tick = 0;
  while (rule.after_tick(tick, at(tick))) ++tick;
  return tick + 1;
}

struct RuleCase {
  const char* name;
  std::function<AdvanceProbe(uint32_t)> at;
  uint32_t ticks;
};

// A speaker from tick 200 on who changes every 100 ticks: 1, 2, 1, 2, ...
AdvanceProbe turns_of_speech(uint32_t tick, bool meters) {
  if (tick < 200) return {.meters_shown = meters};
  return {.meters_shown = meters,
          .dialogue_shown = true,
          .speaker = static_cast<uint8_t>(1 + (tick - 200) / 100 % 2)};
}

TEST(HostedAdvanceRule, StopsAtTheCapAfterTheMetersOrAfterTheFourthSpeaker) {
  const RuleCase cases[] = {
      {.name = "nothing ever shows", .at = [](uint32_t) { return AdvanceProbe{}; }, .ticks = 2399},
      {.name = "meters from tick 100: 720 ticks after it",
       .at = [](uint32_t t) { return AdvanceProbe{.meters_shown = t >= 100}; },
       .ticks = 821},
      {.name = "meters from tick 2000: the cap comes first",
       .at = [](uint32_t t) { return AdvanceProbe{.meters_shown = t >= 2000}; },
       .ticks = 2399},
      // Speakers at 200 (first), 300, 400, 500 (fourth): 12 more ticks.
      {.name = "four turns of speech with the meters up",
       .at = [](uint32_t t) { return turns_of_speech(t, true); },
       .ticks = 513},
      {.name = "speech without the meters counts for nothing",
       .at = [](uint32_t t) { return turns_of_speech(t, false); },
       .ticks = 2399},
      {.name = "one speaker all along is one change",
       .at =
           [](uint32_t t) {
             return AdvanceProbe{.meters_shown = true, .dialogue_shown = t >= 50, .speaker = 3};
           },
       .ticks = 721},
      {.name = "a box without a speaker does not count",
       .at =
           [](uint32_t t) {
             return AdvanceProbe{.meters_shown = true, .speaker = static_cast<uint8_t>(t)};
           },
       .ticks = 721},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ticks_until_stop(c.at), c.ticks);
  }
}

class HostedAdvanceDemo : public ::testing::Test {
 protected:
  testing::DemoEdition edition = testing::demo_edition(false);
  simulation::GameSimulation game{edition.rom, edition.symbols, "LEVEL1_1", {}, true};
};

TEST_F(HostedAdvanceDemo, AQuitBeforeTheFirstTickAbandonsAtOnce) {
  const HostedAdvanceResult result = advance_hosted_run(game, [] { return true; });
  EXPECT_TRUE(result.abandoned);
  EXPECT_EQ(result.ticks, 0u);
}

TEST_F(HostedAdvanceDemo, TheQuitIsLookedForEverySixteenTicks) {
  int asked = 0;
  const HostedAdvanceResult result = advance_hosted_run(game, [&asked] { return ++asked == 3; });
  EXPECT_TRUE(result.abandoned);
  EXPECT_EQ(result.ticks, 32u);  // asked before ticks 0, 16 and 32
  EXPECT_TRUE(game.god_mode);
}

TEST_F(HostedAdvanceDemo, ThePreviewMenuComesUpOverTheAdvancedLevelWithGodModeAsSet) {
  const HostedAdvanceResult result = advance_hosted_run(game, [] { return false; });
  EXPECT_FALSE(result.abandoned);
  // The demo's meters show from the first tick, and its radio has two speakers only.
  EXPECT_EQ(result.ticks, HostedAdvanceRule::kTicksAfterMeters + 1);
  EXPECT_TRUE(game.god_mode);  // the level is played on unharmed

  enter_menu_preview(game, false);
  EXPECT_FALSE(game.god_mode);
  EXPECT_TRUE(game.runtime_options_running);
  EXPECT_TRUE(game.menu_toggle_request);
  EXPECT_FALSE(game.runtime_options_toggled);
  EXPECT_EQ(game.pregame_row, 16);  // PREVIEW
  EXPECT_EQ(game.pregame_page, simulation::PregamePage::kMain);
}

}  // namespace
}  // namespace zorvane::app
