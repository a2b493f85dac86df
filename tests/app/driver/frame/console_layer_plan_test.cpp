/*
 * Pins down the pure decisions behind keeping the console picture between frames: how often it is
 * redrawn, when a kept picture may stand in for a new one, and how the deferred background is
 * tagged and widened. The period computed from the presentation rate feeds the reuse decision,
 * which also compares the key of the cached picture with the key wanted now. Nothing is drawn
 * here; each check passes plain values in and reads a result back.
 */
#include "app/driver/frame/console_layer_plan.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

TEST(ConsoleLayerPlan, ReusePeriodByPresentationRate) {
  // The pairs sit on both sides of each step. They fit a period of 1 up to 240 fps and, above
  // that, the rate divided by 180 and rounded up: 540 / 180 gives 3, while 541 just passes 3 and
  // gives 4.
  const std::pair<uint32_t, uint32_t> periods[] = {{30, 1},  {60, 1},  {240, 1}, {241, 2},
                                                   {360, 2}, {361, 3}, {480, 3}, {540, 3},
                                                   {541, 4}, {720, 4}, {721, 5}};
  for (const auto& [fps, period] : periods) EXPECT_EQ(console_reuse_period(fps), period) << fps;
}

TEST(ConsoleLayerPlan, At480FramesTwoOfEachThreeReuseTheCache) {
  // One key serves as both cached and wanted, so only the frame number decides. With period 3,
  // frames 0 and 3 redraw and frames 1, 2, 4 and 5 reuse.
  const ConsoleCacheKey key{.map_identity = 4, .background = 9, .bg_mode = 1, .tick = 12};
  ConsoleReuseInputs in{.period = console_reuse_period(480),
                        .cache_valid = true,
                        .cache_size_matches = true,
                        .cached = key,
                        .wanted = key};
  for (uint64_t frame = 0; frame < 6; ++frame) {
    in.frame = frame;
    EXPECT_EQ(reuse_console_cache(in), frame % 3 != 0) << frame;
  }
}

TEST(ConsoleLayerPlan, AnyChangeOfWhatThePictureShowsForcesARedraw) {
  const ConsoleCacheKey key{
      .map_identity = 4, .background = 9, .bg_mode = 1, .flow = GameFlowState::kTitle, .tick = 12};
  // Frame 1 of period 3 is no scheduled redraw, so this base reuses the cache. The assertion below
  // proves it first; otherwise the cases could pass for a reason other than their own change.
  const ConsoleReuseInputs base{.period = 3,
                                .frame = 1,
                                .cache_valid = true,
                                .cache_size_matches = true,
                                .cached = key,
                                .wanted = key};
  ASSERT_TRUE(reuse_console_cache(base));
  struct Case {
    const char* name;
    void (*change)(ConsoleReuseInputs&);
  };
  const Case cases[] = {
      {"map", [](ConsoleReuseInputs& in) { in.wanted.map_identity = 5; }},
      {"background", [](ConsoleReuseInputs& in) { in.wanted.background = 10; }},
      {"mode", [](ConsoleReuseInputs& in) { in.wanted.bg_mode = 2; }},
      {"flow", [](ConsoleReuseInputs& in) { in.wanted.flow = GameFlowState::kIntro; }},
      // A new logic tick can bring a new palette and new sprites with everything else unchanged.
      {"tick", [](ConsoleReuseInputs& in) { in.wanted.tick = 13; }},
      {"invalid", [](ConsoleReuseInputs& in) { in.cache_valid = false; }},
      {"size", [](ConsoleReuseInputs& in) { in.cache_size_matches = false; }},
      {"GPU background", [](ConsoleReuseInputs& in) { in.gpu_background = true; }},
      {"240 fps", [](ConsoleReuseInputs& in) { in.period = 1; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one change from hiding whether the next one is enough by
    // itself.
    ConsoleReuseInputs in = base;
    c.change(in);
    EXPECT_FALSE(reuse_console_cache(in)) << c.name;
  }
}

TEST(ConsoleLayerPlan, CacheUseTagsAndMargins) {
  EXPECT_TRUE(uses_console_cache(1, true));
  EXPECT_TRUE(uses_console_cache(2, false));
  // Mode 2 is turned down only when the second argument is set, while mode 1 is accepted with it
  // set.
  EXPECT_FALSE(uses_console_cache(2, true));
  EXPECT_FALSE(uses_console_cache(3, false));

  for (const GameFlowState flow : {GameFlowState::kIntro, GameFlowState::kTraining,
                                   GameFlowState::kLevel, GameFlowState::kStageResults}) {
    EXPECT_EQ(deferred_background_tags(flow), (DeferredTags{2, 2}));
  }
  EXPECT_EQ(deferred_background_tags(GameFlowState::kPlanetMap), (DeferredTags{1, 0}));
  EXPECT_EQ(deferred_background_tags(GameFlowState::kTitle), (DeferredTags{1, 0}));

  // The margin equals game_left only for screens that extend their background: 72 gives 72 under
  // the enhanced title background but 0 in a level.
  EXPECT_EQ(deferred_background_margin({.game_left = 32, .controls_screen = true}), 32u);
  EXPECT_EQ(deferred_background_margin({.game_left = 32, .flow = GameFlowState::kContinueScreen}),
            32u);
  EXPECT_EQ(deferred_background_margin({.game_left = 0, .controls_screen = true}), 0u);
  EXPECT_EQ(deferred_background_margin({.game_left = 72, .ov_title_background = true}), 72u);
  EXPECT_EQ(deferred_background_margin({.game_left = 72, .flow = GameFlowState::kLevel}), 0u);
}

}  // namespace
}  // namespace zorvane::app
