// How many video phases a tick spans, when a tick is due and where between two ticks the
// picture lies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAreArray;
using ::testing::Optional;

// Sets up one pacing situation after another on a booted game and checks the resulting phase
// counts. pace_decision picks the length of a tick, either by a fixed rule or from a target made
// of draw_list_pressure and the carried pace_drift. present_frame counts the phases shown until
// logic_tick_ready agrees that the tick is due, and the same count places the picture between two
// ticks. complete_video_phases_for_tick then closes the tick: it resets the count and stores the
// rounding error in pace_drift, where the next decision picks it up.
constexpr uint16_t kShapeA = 0x8100;
constexpr uint16_t kShapeB = 0x8200;
// Never entered in a cost table, so objects with this shape are charged the average of the known
// ones.
constexpr uint16_t kUnknownShape = 0x8300;

// A booted game in original timing, since unlocked timing gives 3 phases whatever the scene holds.
// The cost table lives here and the game gets a pointer to it, so the rig has to stay in place
// while the game is asked for a decision.
struct PacingRig {
  explicit PacingRig(bool ov = false) : rig(edition_cartridge(ov), "LEVEL1_1") {
    rig.game.timing_mode = TimingMode::kOriginal;
  }
  // The objects after boot get the given shapes (the rest none) and are the scene's objects.
  void shapes(std::vector<uint16_t> shapes) {
    // Shapes are dealt out in the pool's handle order, and objects beyond the list get shape 0.
    // All of them are tracked, so the shapeless ones take part in the load as well.
    GameSimulation& game = rig.game;
    const std::vector<uint16_t> handles = game.pool.active_handles();
    for (size_t i = 0; i < handles.size(); ++i) {
      game.pool.at(handles[i]).shape = i < shapes.size() ? shapes[i] : 0;
    }
    game.tracked_handles = handles;
  }
  GameRig rig;
  // Because the game holds a pointer, a test can refill this table after handing it over and the
  // next query sees the new costs.
  std::unordered_map<uint16_t, uint32_t> costs;
};

// An empty `target` is itself an expectation: the decision must then come from a fixed rule and
// report no target.
struct PaceCase {
  const char* name;
  std::function<void(PacingRig&)> prepare = {};
  uint8_t phases;
  std::optional<double> target = {};
};

// With costs, the target is the summed cost / 157.5 + 3.8805 plus the drift, capped at 7, and the
// phases are that target rounded, at least 3. Costs of 315 and 0 give 2 + 3.8805 = 5.8805, so 6
// phases.
TEST(FramePacing, DecisionFollowsTheScreenAndTheDrawingLoad) {
  using F = GameFlowState;
  // Five objects after boot: the first two have shapes with known costs.
  const auto with_costs = [](uint32_t a, uint32_t b) {
    // The costs are captured by value because the returned function runs long after with_costs has
    // returned.
    return [a, b](PacingRig& p) {
      // The entry for shape 0 makes the three shapeless objects known at no cost; without it they
      // would be charged the average of a and b.
      p.costs = {{kShapeA, a}, {kShapeB, b}, {0, 0}};
      p.rig.game.draw_cost_table = &p.costs;
      p.shapes({kShapeA, kShapeB});
    };
  };
  // Without costs the scene's size decides, by one more phase for each full dozen tracked objects
  // up to three: 11 give 3, 12 give 4, 24 give 5, and 36, 48 and 70 all give 6. Those cases repeat
  // handle 1, as the length of the list is what matters.
  const PaceCase cases[] = {
      {.name = "unlocked timing",
       .prepare = [](PacingRig& p) { p.rig.game.timing_mode = TimingMode::kUnlocked; },
       .phases = 3},
      {.name = "title",
       .prepare = [](PacingRig& p) { p.rig.game.flow_state = F::kTitle; },
       .phases = 3},
      {.name = "retail intro, even tick",
       .prepare = [](PacingRig& p) { p.rig.game.flow_state = F::kIntro; },
       .phases = 5},
      {.name = "retail intro, odd tick",
       .prepare =
           [](PacingRig& p) {
             p.rig.game.flow_state = F::kIntro;
             // An odd frame count takes the longer of the intro's two lengths, 6 instead of 5.
             p.rig.game.flow_frame_count = 7;
           },
       .phases = 6},
      {.name = "cost 0", .prepare = with_costs(0, 0), .phases = 4, .target = 3.8805},
      {.name = "heavy scene", .prepare = with_costs(5000, 5000), .phases = 7, .target = 7.0},
      {.name = "drift carried up",
       .prepare =
           [with_costs](PacingRig& p) {
             with_costs(0, 0)(p);
             // 3.8805 + 0.7 = 4.5805 rounds to 5, where the same scene without drift takes 4.
             p.rig.game.pace_drift = 0.7;
           },
       .phases = 5,
       .target = 4.5805},
      {.name = "drift carried down to the floor",
       .prepare =
           [with_costs](PacingRig& p) {
             with_costs(0, 0)(p);
             // 3.8805 - 2.0 = 1.8805. The phases are raised to the floor of 3, but the reported
             // target keeps its low value.
             p.rig.game.pace_drift = -2.0;
           },
       .phases = 3,
       .target = 1.8805},
      {.name = "unknown shapes cost the average of the known",
       .prepare =
           [](PacingRig& p) {
             // Shape 0 has no entry this time, so the two shapeless objects are as unknown as the
             // two with kUnknownShape; these are the four charged at 315 in the sum below.
             p.costs = {{kShapeA, 315}};
             p.rig.game.draw_cost_table = &p.costs;
             p.shapes({kShapeA, kUnknownShape, kUnknownShape});
           },
       .phases = 7,  // (315 + 4 x 315) / 157.5 + 3.8805 = 13.88, at most 7
       .target = 7.0},
      {.name = "training follows the load too",
       .prepare =
           [with_costs](PacingRig& p) {
             with_costs(315, 0)(p);
             p.rig.game.flow_state = F::kTraining;
           },
       .phases = 6,
       .target = 5.8805},
      {.name = "no costs: a small scene", .phases = 3},
      {.name = "no costs: 11 objects, one short of a dozen",
       .prepare = [](PacingRig& p) { p.rig.game.tracked_handles.assign(11, 1); },
       .phases = 3},
      {.name = "no costs: 12 objects",
       .prepare = [](PacingRig& p) { p.rig.game.tracked_handles.assign(12, 1); },
       .phases = 4},
      {.name = "no costs: 36 objects reach the most a crowd adds",
       .prepare = [](PacingRig& p) { p.rig.game.tracked_handles.assign(36, 1); },
       .phases = 6},
      {.name = "no costs: 48 objects add no more",
       .prepare = [](PacingRig& p) { p.rig.game.tracked_handles.assign(48, 1); },
       .phases = 6},
      {.name = "no costs: 24 objects",
       .prepare = [](PacingRig& p) { p.rig.game.tracked_handles.assign(24, 1); },
       .phases = 5},
      {.name = "no costs: a crowd",
       .prepare = [](PacingRig& p) { p.rig.game.tracked_handles.assign(70, 1); },
       .phases = 6},
      {.name = "no costs: a boss",
       .prepare = [](PacingRig& p) { p.rig.set_byte("M_BOSSMAXHP", 9); },
       .phases = 6},
      {.name = "scripted flight, no costs, even pattern tick",
       .prepare = [](PacingRig& p) { p.rig.set_byte("PSHIPFLAGS", 0x20); },
       .phases = 6},
      {.name = "scripted flight, no costs, odd pattern tick",
       .prepare =
           [](PacingRig& p) {
             p.rig.set_byte("PSHIPFLAGS", 0x20);
             // Ticks 1 and 3 are both odd but take 6 and 7 phases, so the pattern cannot be a
             // plain alternation.
             p.rig.game.logic_tick_count = 3;
           },
       .phases = 7},
      {.name = "scripted flight, no costs, last tick of the short phase",
       .prepare =
           [](PacingRig& p) {
             p.rig.set_byte("PSHIPFLAGS", 0x20);
             p.rig.game.logic_tick_count = 1;
           },
       .phases = 6},
      {.name = "scripted flight, no costs, the tick the pattern switches",
       .prepare =
           [](PacingRig& p) {
             p.rig.set_byte("PSHIPFLAGS", 0x20);
             // Tick 2 already has the longer length that tick 3 keeps.
             p.rig.game.logic_tick_count = 2;
           },
       .phases = 7},
      {.name = "scripted flight, no costs, the pattern starts again at tick 5",
       .prepare =
           [](PacingRig& p) {
             p.rig.set_byte("PSHIPFLAGS", 0x20);
             p.rig.game.logic_tick_count = 5;
           },
       .phases = 6},
      {.name = "scripted flight with costs: floor 5",
       .prepare =
           [with_costs](PacingRig& p) {
             // The load alone would ask for 3.8805. Unlike the general floor of 3, the scripted
             // flight's floor lifts the target itself, to 5.0.
             with_costs(0, 0)(p);
             p.rig.set_byte("PSHIPFLAGS", 0x20);
           },
       .phases = 5,
       .target = 5.0},
      {.name = "the player's own scripted flight",
       .prepare =
           [with_costs](PacingRig& p) {
             // These costs alone would give 7 phases, so a result of 3 without a target shows that
             // the player's flight overrides the load.
             with_costs(5000, 5000)(p);
             GameSimulation& game = p.rig.game;
             game.player_map_strategies = {0x018000};
             // The rule applies because the strategy of the player's object is found in
             // player_map_strategies; both sides therefore get the same address.
             game.pool.at(game.player_handle).strategy = 0x018000;
           },
       .phases = 3},
      {.name = "radio message after the boss died",
       .prepare =
           [with_costs](PacingRig& p) {
             with_costs(5000, 5000)(p);
             // A remembered boss track with no boss health stands for a boss that is gone.
             // Together with the message count it fixes the tick at 3 despite the heavy load.
             p.rig.game.remembered_boss_music = 0x20;
             p.rig.set_byte("MSG_COUNT2", 1);
           },
       .phases = 3},
      {.name = "radio message during the boss fight",
       .prepare =
           [with_costs](PacingRig& p) {
             with_costs(5000, 5000)(p);
             p.rig.game.remembered_boss_music = 0x20;
             p.rig.set_byte("MSG_COUNT2", 1);
             // Boss health above 0 is the sole difference from the case before, and it hands the
             // decision back to the load.
             p.rig.set_byte("M_BOSSMAXHP", 1);
           },
       .phases = 7,
       .target = 7.0},
  };
  // Every case boots its own rig, because the preparations change flow state, drift and console
  // RAM and would otherwise leak into the next case.
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    PacingRig pacing;
    if (c.prepare) c.prepare(pacing);
    const PaceDecision decision = pacing.rig.game.pace_decision();
    EXPECT_EQ(decision.phases, c.phases);
    EXPECT_EQ(decision.has_target, c.target.has_value());
    if (c.target) {
      EXPECT_NEAR(decision.target, *c.target, 1e-9);
    }
    // Asked right after the decision, this must give the same number.
    EXPECT_EQ(pacing.rig.game.required_video_phases(), c.phases);
  }
}

// The pattern is seven ticks of 4 phases and three of 5, or 43 phases in ten ticks. The frame
// count is set directly, so no tick has to run and the decision depends on the count alone.
TEST(FramePacing, EnhancedIntroFollowsItsPattern) {
  PacingRig pacing(true);
  GameSimulation& game = pacing.rig.game;
  game.flow_state = GameFlowState::kIntro;
  std::vector<int> phases;
  for (uint32_t tick = 0; tick < 10; ++tick) {
    game.flow_frame_count = tick;
    phases.push_back(game.pace_decision().phases);
  }
  EXPECT_THAT(phases, ElementsAreArray({4, 4, 4, 4, 4, 4, 4, 5, 5, 5}));
}

// The pressure has no value unless there is a table and at least one scene object whose shape is
// in it; callers must handle the empty result.
TEST(FramePacing, PressureNeedsCostsAndKnownShapes) {
  PacingRig pacing;
  GameSimulation& game = pacing.rig.game;
  pacing.shapes({kShapeA});
  EXPECT_EQ(game.draw_list_pressure(), std::nullopt) << "no table";
  game.draw_cost_table = &pacing.costs;
  EXPECT_EQ(game.draw_list_pressure(), std::nullopt) << "empty table";
  pacing.costs = {{kShapeB, 100}};
  EXPECT_EQ(game.draw_list_pressure(), std::nullopt) << "no shape known";
  // One known object and four unknown ones at its average make 5 x 315 / 157.5 = 10, so the
  // pressure is 13.8805. The cap of 7 belongs to the decision and is not applied here.
  pacing.costs = {{kShapeA, 315}};
  EXPECT_THAT(game.draw_list_pressure(), Optional(DoubleNear(315 * 5 / 157.5 + 3.8805, 1e-9)));
  // Inactive handles do not count.
  game.tracked_handles = {game.tracked_handles.front(), 40, 0};
  EXPECT_THAT(game.draw_list_pressure(), Optional(DoubleNear(2 + 3.8805, 1e-9)));
  game.tracked_handles.clear();
  EXPECT_EQ(game.draw_list_pressure(), std::nullopt) << "no scene objects";
}

// The sums take 64 bits: 32 objects of the largest cost would wrap a 32-bit total.
TEST(FramePacing, PressureOfHugeCostsDoesNotWrap) {
  PacingRig pacing;
  GameSimulation& game = pacing.rig.game;
  // Fills every slot of the pool, so that the sum has as many terms as it can have.
  while (game.pool.active_count() < testing::GameCartridge::kObjectCapacity) {
    game.pool.allocate_after(0);
  }
  pacing.costs = {{kShapeA, UINT32_MAX}};
  game.draw_cost_table = &pacing.costs;
  pacing.shapes(std::vector<uint16_t>(testing::GameCartridge::kObjectCapacity, kShapeA));
  // The factor 32 must match kObjectCapacity. The pressure is about 872.6 million, while a sum
  // wrapped to 32 bits would give about 27.3 million, far outside the tolerance of 1.
  const double total = 32.0 * UINT32_MAX;
  EXPECT_THAT(game.draw_list_pressure(), Optional(DoubleNear(total / 157.5 + 3.8805, 1.0)));
}

TEST(FramePacing, UnlockedTickIsDueAfterThreePhases) {
  PacingRig pacing;
  GameSimulation& game = pacing.rig.game;
  game.timing_mode = TimingMode::kUnlocked;
  std::vector<double> alphas;
  // Readiness and position are read before each phase is presented, so the loop sees the counts 0,
  // 1 and 2.
  for (int phase = 0; phase < 3; ++phase) {
    EXPECT_FALSE(game.logic_tick_ready());
    alphas.push_back(game.logic_interpolation_alpha(0.0));
    game.present_frame();
  }
  EXPECT_TRUE(game.logic_tick_ready());
  EXPECT_THAT(alphas, ElementsAreArray({0.0, 1.0 / 3.0, 2.0 / 3.0}));
  // Three phases and a half would be 3.5 / 3; the result stops at 1 so the picture does not run
  // past the newer tick.
  EXPECT_DOUBLE_EQ(game.logic_interpolation_alpha(0.5), 1.0);
  // With one phase shown, a fraction of 0.5 gives 1.5 / 3 = 0.5. Above the range it counts as 1
  // and gives 2/3; below it, or as NaN, it counts as 0 and gives 1/3.
  game.video_phases_presented = 1;
  EXPECT_DOUBLE_EQ(game.logic_interpolation_alpha(0.5), 0.5);
  EXPECT_DOUBLE_EQ(game.logic_interpolation_alpha(7.0), 2.0 / 3.0) << "the fraction is clamped";
  EXPECT_DOUBLE_EQ(game.logic_interpolation_alpha(-1.0), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(game.logic_interpolation_alpha(std::nan("")), 1.0 / 3.0);
}

TEST(FramePacing, OptionsOverTheGameCountPhasesOnly) {
  PacingRig pacing;
  GameSimulation& game = pacing.rig.game;
  game.runtime_options_running = true;
  // A running fade makes the brightness check meaningful: if present_frame still advanced the
  // display, there would be a fade to move it.
  game.map_vm.start_display_fade(-1);
  const uint8_t brightness = game.map_vm.brightness();
  // With the options open a tick is due after three phases even though the rig is in original
  // timing.
  for (int phase = 0; phase < 3; ++phase) {
    EXPECT_FALSE(game.logic_tick_ready());
    game.present_frame();
  }
  EXPECT_TRUE(game.logic_tick_ready());
  EXPECT_EQ(game.map_vm.brightness(), brightness) << "neither the console nor the fade moved";
  EXPECT_DOUBLE_EQ(game.logic_interpolation_alpha(0.0), 1.0);
}

TEST(FramePacing, CompletingATickCarriesTheRoundingErrorIntoTheDrift) {
  PacingRig pacing;
  GameSimulation& game = pacing.rig.game;
  // The sole known cost is 0, so the average charged to the shapeless objects is 0 too and the
  // target is the bare 3.8805.
  pacing.costs = {{kShapeA, 0}};
  game.draw_cost_table = &pacing.costs;
  pacing.shapes({kShapeA});
  game.present_frame();
  // One phase was presented but the decision is 4, and the larger number counts. The drift is
  // target minus phases: 3.8805 - 4 = -0.1195.
  const CompletedVideoPhases completed = game.complete_video_phases_for_tick();
  EXPECT_EQ(completed.phases, 4);
  EXPECT_NEAR(completed.drift, -0.1195, 1e-9);
  EXPECT_EQ(game.pace_drift, completed.drift);
  EXPECT_EQ(game.video_phases_presented, 0);
  EXPECT_EQ(game.video_phases_last_tick, 4);

  // More phases presented than decided: the error is carried up to the clamp of 2 and no
  // further (the target is 3.8805 each time).
  struct Excess {
    uint8_t presented;
    double drift;
  };
  // With 5 phases the error is 3.8805 - 5 = -1.1195. With 6 it would be -2.1195 and with 7
  // -3.1195, both held at -2.
  for (const Excess& row : {Excess{5, -1.1195}, Excess{6, -2.0}, Excess{7, -2.0}}) {
    SCOPED_TRACE(int{row.presented});
    // Drift is part of the target, so it is cleared for each row to keep the target at 3.8805.
    game.pace_drift = 0.0;
    game.video_phases_presented = row.presented;
    EXPECT_NEAR(game.complete_video_phases_for_tick().drift, row.drift, 1e-9);
    EXPECT_NEAR(game.pace_drift, row.drift, 1e-9);
  }

  // The same through a tick; the next target starts lower by the drift.
  game.pace_drift = 0.0;
  game.tick({});
  EXPECT_EQ(game.video_phases_last_tick, 4);
  EXPECT_NEAR(game.pace_drift, -0.1195, 1e-9);
  // 3.8805 - 0.1195 = 3.761, so the part rounded up in one tick is taken off the next.
  EXPECT_NEAR(game.pace_decision().target, 3.761, 1e-9);

  // Phases beyond the decision count as presented; without a target the drift is 0.
  game.timing_mode = TimingMode::kUnlocked;
  // Five exceeds the three phases of unlocked timing. The drift still holds -0.1195 from the tick
  // above, so reading 0 shows that it was reset.
  game.video_phases_presented = 5;
  EXPECT_EQ(game.complete_video_phases_for_tick().phases, 5);
  EXPECT_EQ(game.pace_drift, 0.0);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
