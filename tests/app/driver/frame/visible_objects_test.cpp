/*
 * Checks the arithmetic that places objects between two logic ticks, and the list of objects a
 * frame draws. The first four tests call pure functions with hand-computed values, most of them on
 * either side of a limit, so a moved threshold fails here. The last test builds a real game with
 * three pool objects and calls the list builder twice, changing only the player's strategy in
 * between. It then compares both the listed handles and the trace lines written.
 */
#include "app/driver/frame/visible_objects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/driver/frame/presentation_symbols.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"
#include "tests/support/forced_trace.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::app {
namespace {

// 32767 is the largest Q15 value, so this matrix scales by 32767/32768 instead of exactly one. The
// camera expectations below carry that factor.
constexpr simulation::MatrixQ15 kIdentity = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};

TEST(VisibleObjects, ExplosionPhasesBlendOnlyBetweenNearbyCounters) {
  // The accepted baseline: a quarter of the way from 2 to 4 is 2 + 2 * 0.25 = 2.5.
  const ExplosionPhaseInputs blended{
      .previous_same_object = true, .previous = 2, .current = 4, .alpha = 0.25};
  ASSERT_TRUE(explosion_phase(blended).has_value());
  EXPECT_DOUBLE_EQ(*explosion_phase(blended), 2.5);

  struct Case {
    const char* name;
    void (*change)(ExplosionPhaseInputs&);
  };
  // Each case spoils the baseline in one respect and must give no phase at all, so the name
  // printed on failure points at the condition that stopped working.
  const Case cases[] = {
      {"20 fps", [](ExplosionPhaseInputs& in) { in.presentation_fps = 20; }},
      {"trail", [](ExplosionPhaseInputs& in) { in.trail = true; }},
      {"new object", [](ExplosionPhaseInputs& in) { in.previous_same_object = false; }},
      {"no explosion", [](ExplosionPhaseInputs& in) { in.current = 0; }},
      {"counter went back", [](ExplosionPhaseInputs& in) { in.previous = 5; }},
      {"jump of 5", [](ExplosionPhaseInputs& in) { in.previous = 0, in.current = 5; }},
      {"at the tick", [](ExplosionPhaseInputs& in) { in.alpha = 1.0; }},
      {"before the tick", [](ExplosionPhaseInputs& in) { in.alpha = 0.0; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one change cannot hide the effect of the next.
    ExplosionPhaseInputs in = blended;
    c.change(in);
    EXPECT_FALSE(explosion_phase(in).has_value()) << c.name;
  }
  // The other side of the "20 fps" case: 20 is refused and 21 is accepted, which pins the limit
  // between them.
  ExplosionPhaseInputs at21 = blended;
  at21.presentation_fps = 21;
  EXPECT_TRUE(explosion_phase(at21).has_value());
}

TEST(VisibleObjects, ReticleFloatNeverOvershootsTheCurrentValue) {
  EXPECT_DOUBLE_EQ(reticle_float(10, 20, 0.5), 15.0);
  EXPECT_DOUBLE_EQ(reticle_float(10, 20, 1.0), 20.0);
  EXPECT_DOUBLE_EQ(reticle_float(10, 20, 3.0), 20.0);  // clamped fraction
  EXPECT_DOUBLE_EQ(reticle_float(-4, 6, 0.5), 1.0);    // across zero: a plain blend
  // A falling value blends too: 30 + (20 - 30) * 0.25 = 27.5.
  EXPECT_DOUBLE_EQ(reticle_float(30, 20, 0.25), 27.5);
}

TEST(VisibleObjects, CameraSpaceWrapsTheShorterWayRound) {
  // The difference is 32000 - (-32000) = 64000, and 64000 - 65536 = -1536, hence the negative
  // depth.
  const auto near = camera_space({100.0, 0.0, 32000.0}, {0.0, 0.0, -32000.0}, kIdentity);
  // 64000 ahead is 1536 behind on the 16-bit world.
  EXPECT_NEAR(near[2], -1536.0 * 32767 / 32768, 1e-9);
  EXPECT_NEAR(near[0], 100.0 * 32767 / 32768, 1e-9);
  // Exchanges x and y. The inputs 5 and 7 differ, so a mixed-up row or column would show.
  const simulation::MatrixQ15 swap = {0, 32767, 0, 32767, 0, 0, 0, 0, 32767};
  const auto turned = camera_space({5.0, 7.0, 0.0}, {0.0, 0.0, 0.0}, swap);
  EXPECT_NEAR(turned[0], 7.0 * 32767 / 32768, 1e-9);
  EXPECT_NEAR(turned[1], 5.0 * 32767 / 32768, 1e-9);
}

TEST(VisibleObjects, DropShadowsBelowALowShipOutsideSpace) {
  EXPECT_TRUE(drop_shadows_on(false, true, false, 0));
  // 0x08 and 0x07 pin the threshold that counts when only the third argument is set. With the
  // second set, 0 is already enough, and the first overrules it.
  EXPECT_TRUE(drop_shadows_on(false, false, true, 0x08));
  EXPECT_FALSE(drop_shadows_on(false, false, true, 0x07));
  EXPECT_FALSE(drop_shadows_on(true, true, false, 0x08));
  EXPECT_FALSE(drop_shadows_on(false, false, false, 0x08));
}

// The frame's list applies the exterior-ship rule: while the player runs one of the inside
// strategies, objects running a cruiser strategy are left out, each with its trace line.
TEST(VisibleObjects, TheExteriorShipIsLeftOutWhileThePlayerIsInsideIt) {
  // Static, so the edition is built once and outlives the game constructed from its ROM and
  // symbols.
  static const testing::DemoEdition demo = testing::demo_edition(false);
  simulation::GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
  constexpr uint32_t kInside = 0x018000;
  constexpr uint32_t kCruiser = 0x028000;
  constexpr uint32_t kOther = 0x038000;
  render::ExteriorShipVisibility ships;
  // The two strategies sit at different indexes, so the expected hiding cannot rest on equal
  // positions in the two tables.
  ships.player[2] = kInside;
  ships.cruiser[4] = kCruiser;

  simulation::ObjectPool& pool = game.pool;
  const uint16_t player = pool.allocate_after(0);
  const uint16_t cruiser = pool.allocate_after(player);
  const uint16_t other = pool.allocate_after(cruiser);
  ASSERT_NE(other, 0);
  game.player_handle = player;
  game.tracked_handles = {player, cruiser, other};
  pool.at(cruiser).strategy = kCruiser;
  pool.at(other).strategy = kOther;
  // Mirrors the strategies held in the pool. The lambda below updates the player's in both places,
  // so the two sources agree.
  render::ObjectSnapshotTable current;
  for (const uint16_t handle : game.tracked_handles) {
    current[handle].strategy = pool.at(handle).strategy;
  }

  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "1");
  // Stays in force for both calls below, so the silence expected from the second comes from the
  // rule and not from a trace switched off.
  const testing::ForcedTrace trace(render::kTraceExteriorShips);
  const auto drawn = [&](uint32_t player_strategy) {
    pool.at(player).strategy = player_strategy;
    current[player].strategy = player_strategy;
    std::vector<VisibleObject> list;
    build_visible_objects(game, {}, current, PresentationSymbols{}, ships, VisibleObjectFrame{},
                          list);
    // Handles are kept in list order, since ElementsAre checks the order as well as the contents.
    std::vector<uint16_t> handles;
    for (const VisibleObject& object : list) handles.push_back(object.handle);
    return handles;
  };
  {
    // The inner block ends this capture before the second one starts, so the hidden line cannot
    // count against the empty expectation.
    diagnostics::ScopedCapture capture;
    EXPECT_THAT(drawn(kInside), ::testing::ElementsAre(player, other));
    EXPECT_THAT(capture.lines(),
                ::testing::ElementsAre("exterior-ship: hidden slot=" + std::to_string(cruiser) +
                                       " strategy=" + std::to_string(kCruiser)));
  }
  diagnostics::ScopedCapture capture;
  // kOther is in neither table, so the same cruiser returns to its place between the other two.
  EXPECT_THAT(drawn(kOther), ::testing::ElementsAre(player, cruiser, other));
  EXPECT_THAT(capture.lines(), ::testing::IsEmpty());
}

}  // namespace
}  // namespace zorvane::app
