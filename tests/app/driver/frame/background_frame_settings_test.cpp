/*
 * Pins how the state of one frame becomes background settings, and how those settings reach a
 * background renderer. The first half is a table of inputs and whole expected results; the second
 * applies settings to a recording renderer and reads back its fields. Applying twice to the same
 * renderer shows that a frame's settings overwrite the previous ones instead of adding to them.
 */
#include "app/driver/frame/background_frame_settings.h"

#include <gtest/gtest.h>

#include "render/scene/recording_background_renderer.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

// Three patterns run through the table. With ov set, the credits flag, the 256 of BG_3_5 and the
// row pair of BG_2_2 all drop out. The shadow stays on unless the background is shadowless, and
// BG_1_4 and BG_1_14 override even that. The enhanced sky adds menu_tag to a game over, but
// menu_environment only to the menu.
TEST(BackgroundFrameSettings, ByFlowEditionAndBackground) {
  struct Case {
    const char* name;
    BackgroundFrameInputs in;
    BackgroundFrameSettings expected;
  };
  // Each case names only the fields that differ from their defaults. The comparison covers the
  // whole struct, so a field left out of an expected value is still checked: the empty braces of
  // the shadowless case demand that no setting is on.
  const Case cases[] = {
      {"a level", {.flow = GameFlowState::kLevel}, {.bg2_shadow = true}},
      {"retail credits",
       {.flow = GameFlowState::kLevel, .shown = {.credits = true}},
       {.credits = true, .bg2_shadow = true}},
      {"OV credits",
       {.flow = GameFlowState::kLevel, .ov = true, .shown = {.credits = true}},
       {.bg2_shadow = true}},
      {"game over", {.flow = GameFlowState::kGameOver}, {.game_over = true, .bg2_shadow = true}},
      {"game over with the enhanced sky",
       {.flow = GameFlowState::kGameOver, .environment_sky = true},
       {.game_over = true, .menu_tag = true, .bg2_shadow = true}},
      {"the enhanced menu",
       {.flow = GameFlowState::kOvPregameMenu, .ov = true},
       {.menu_tag = true, .bg2_shadow = true}},
      {"the enhanced menu with the enhanced sky",
       {.flow = GameFlowState::kOvPregameMenu, .ov = true, .environment_sky = true},
       {.menu_tag = true, .menu_environment = true, .bg2_shadow = true}},
      {"retail BG_3_5",
       {.flow = GameFlowState::kLevel, .shown = {.bg_3_5 = true}},
       {.bg2_value = 256, .bg2_shadow = true}},
      {"OV BG_3_5",
       {.flow = GameFlowState::kLevel, .ov = true, .shown = {.bg_3_5 = true}},
       {.bg2_shadow = true}},
      {"a shadowless space background",
       {.flow = GameFlowState::kLevel, .shadowless_background = true},
       {}},
      {"BG_1_4 keeps its shadows in space",
       {.flow = GameFlowState::kLevel, .shadowless_background = true, .shown = {.bg_1_4 = true}},
       {.bg2_shadow = true}},
      {"BG_1_14 likewise",
       {.flow = GameFlowState::kLevel, .shadowless_background = true, .shown = {.bg_1_14 = true}},
       {.bg2_shadow = true}},
      {"retail BG_2_2",
       {.flow = GameFlowState::kLevel, .shadowless_background = true, .shown = {.bg_2_2 = true}},
       {.bg2_pair = {416, 480}}},
      {"OV BG_2_2",
       {.flow = GameFlowState::kLevel,
        .ov = true,
        .shadowless_background = true,
        .shown = {.bg_2_2 = true}},
       {}},
      {"retail BG_3_6",
       {.flow = GameFlowState::kLevel, .shown = {.bg_3_6 = true}},
       {.bg2_shadow = true, .bg2_pair = {376, 496}}},
      {"retail BG_2_5",
       {.flow = GameFlowState::kLevel, .shown = {.bg_2_5 = true}},
       {.bg2_shadow = true, .bg2_pair = {376, 496}}},
      {"retail BG_1_5",
       {.flow = GameFlowState::kLevel, .shown = {.bg_1_5 = true}},
       {.bg2_shadow = true, .bg2_pair = {376, 496}}},
  };
  for (const Case& c : cases) {
    // The name is streamed in because a failing row would otherwise not say which case it was.
    EXPECT_EQ(background_frame_settings(c.in), c.expected) << c.name;
  }
}

TEST(BackgroundFrameSettings, EveryFieldReachesTheRendererEachFrame) {
  render::RecordingBackgroundRenderer renderer;
  // Every field gets a value other than its default, so one that never arrives shows up below. The
  // renderer uses its own names: bg2_value arrives as sky_source_min, and bg2_pair as surface_rows
  // in the same order.
  apply_background_frame_settings({.credits = true,
                                   .game_over = true,
                                   .menu_tag = true,
                                   .menu_environment = true,
                                   .bg2_value = 256,
                                   .bg2_shadow = true,
                                   .bg2_pair = {416, 480}},
                                  renderer);
  EXPECT_TRUE(renderer.terrain_scatter);
  EXPECT_TRUE(renderer.terrain_scatter_all);
  EXPECT_TRUE(renderer.tag_background);
  EXPECT_TRUE(renderer.text_outline);
  EXPECT_EQ(renderer.sky_source_min, 256U);
  EXPECT_TRUE(renderer.floor_memory);
  EXPECT_EQ(renderer.surface_rows, (std::array<uint32_t, 2>{416, 480}));
  // The next frame's settings replace them all.
  apply_background_frame_settings({}, renderer);
  // The same renderer is reused on purpose: a setter called only for fields that are on would
  // leave the first frame's values standing here.
  EXPECT_FALSE(renderer.terrain_scatter || renderer.terrain_scatter_all ||
               renderer.tag_background || renderer.text_outline || renderer.floor_memory);
  EXPECT_EQ(renderer.sky_source_min, 0U);
  EXPECT_EQ(renderer.surface_rows, (std::array<uint32_t, 2>{}));
}

}  // namespace
}  // namespace zorvane::app
