// The console layers of a frame drawn from a small synthetic picture-unit state: the passes each
// background mode makes, the cache between redraws at high presentation rates, and the margin
// fill of the enhanced title screen.
#include "app/driver/frame/console_layers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/ppu_kit.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using simulation::TaviPpuState;

constexpr uint16_t kMapBase = 0x0400;
constexpr uint16_t kLayer3CharBase = 0x1800;  // 2bpp tiles

// Layer 3 in mode 1: tile 1 solid colour 1 in the top-left map corner, the rest empty.
TaviPpuState layer3_state() {
  TaviPpuState s;
  s.bg_mode = 1;
  s.main_screen_layers = 0x04;
  s.bg3_map_base = kMapBase;
  s.bg3_char_base = kLayer3CharBase;
  testing::fill_distinct_palette(s);
  testing::write_tile(s, kLayer3CharBase * 2 + 16, testing::solid_tile(1), 2);
  testing::write_map_entry(s, {kMapBase, 0}, 0, 0, testing::map_entry(1));
  return s;
}

class ConsoleLayersTest : public ::testing::Test {
 protected:
  ConsoleLayerFrame frame(const TaviPpuState& ppu, uint64_t number, uint64_t tick) const {
    return {.ppu = &ppu,
            .flow = GameFlowState::kTitle,
            .frame_number = number,
            .reuse_period = 3,
            .key = {.map_identity = 1, .background = 2, .bg_mode = ppu.bg_mode, .tick = tick}};
  }

  // Frame preparation clears the canvas before the console layers.
  void draw(const ConsoleLayerFrame& f) {
    std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), uint8_t{0});
    layers_.draw(f, canvas_);
  }

  render::RecordingBackgroundRenderer backgrounds_;
  render::SpriteRenderer sprites_;
  ConsoleLayers layers_{backgrounds_, sprites_};
  render::Framebuffer canvas_{256, 224, 1};
};

TEST_F(ConsoleLayersTest, FramesOfTheSameTickReuseThePicture) {
  TaviPpuState ppu = layer3_state();
  draw(frame(ppu, 0, 7));
  EXPECT_EQ(canvas_.pixels[0], 1);
  ppu.bg3_hofs = 4;  // not a tick's change, so the cached picture stands
  draw(frame(ppu, 1, 7));
  EXPECT_EQ(canvas_.pixels[0], 1);
  EXPECT_EQ(layers_.counters().cache_reuses, 1u);
}

// Palette and sprites change with each logic tick while map, background, mode and flow stay:
// the frame after a tick must show the new tick's picture, not the cached one.
TEST_F(ConsoleLayersTest, ANewTickRedrawsBetweenScheduledRedraws) {
  TaviPpuState ppu = layer3_state();
  draw(frame(ppu, 0, 7));
  ASSERT_EQ(canvas_.pixels[0], 1);
  ppu.bg3_hofs = 8;  // the tile moves off the first column
  draw(frame(ppu, 1, 8));
  EXPECT_EQ(canvas_.pixels[0], 0);
  EXPECT_EQ(canvas_.pixels[8], 0);
  EXPECT_EQ(layers_.counters().cache_reuses, 0u);
  EXPECT_EQ(layers_.counters().cache_stores, 2u);
}

// The level's layer 2 (mode 2) is kept between redraws too, under a key of its own: a palette
// the cartridge changes within one tick is a new picture.
TEST_F(ConsoleLayersTest, TheLevelPictureIsRedrawnForANewPaletteWithinOneTick) {
  TaviPpuState ppu = layer3_state();
  ppu.bg_mode = 2;
  ppu.main_screen_layers = 0x02;
  const auto level_frame = [&](uint64_t number) {
    ConsoleLayerFrame f = frame(ppu, number, 7);
    f.flow = GameFlowState::kLevel;
    f.in_level = true;
    return f;
  };
  draw(level_frame(0));
  draw(level_frame(1));
  EXPECT_EQ(layers_.counters().level_cache_reuses, 1u) << "the same tick and palette";
  ppu.cgram[5] ^= 0x7FFF;
  draw(level_frame(2));
  EXPECT_EQ(layers_.counters().level_cache_reuses, 1u) << "a new palette";
  EXPECT_EQ(layers_.counters().cache_stores, 2u);
}

TEST_F(ConsoleLayersTest, At240FramesPerSecondEveryFrameIsDrawn) {
  const TaviPpuState ppu = layer3_state();
  for (uint64_t n = 0; n < 4; ++n) {
    ConsoleLayerFrame f = frame(ppu, n, 7);
    f.reuse_period = 1;
    draw(f);
  }
  EXPECT_EQ(layers_.counters().cache_reuses, 0u);
  EXPECT_EQ(layers_.counters().draws_by_mode[1], 4u);
}

TEST_F(ConsoleLayersTest, InvalidatedCacheIsNotReused) {
  const TaviPpuState ppu = layer3_state();
  draw(frame(ppu, 0, 7));
  layers_.invalidate();
  draw(frame(ppu, 1, 7));
  EXPECT_EQ(layers_.counters().cache_reuses, 0u);
}

TEST_F(ConsoleLayersTest, ModeThreeWithNoMainScreenLayersDrawsNothing) {
  TaviPpuState ppu = layer3_state();
  ppu.bg_mode = 3;
  ppu.main_screen_layers = 0;
  canvas_.begin_write_coverage();
  draw(frame(ppu, 0, 1));
  EXPECT_TRUE(
      std::all_of(canvas_.pixels.begin(), canvas_.pixels.end(), [](uint8_t p) { return p == 0; }));
}

TEST_F(ConsoleLayersTest, LayerThreePriorityFlagSkipsItsHighPass) {
  TaviPpuState ppu = layer3_state();
  testing::write_map_entry(ppu, {kMapBase, 0}, 0, 0, testing::map_entry(1, 0, true));
  draw(frame(ppu, 0, 1));
  EXPECT_EQ(canvas_.pixels[0], 1);
  ppu.bg3_priority = true;
  draw(frame(ppu, 3, 2));
  EXPECT_EQ(canvas_.pixels[0], 0);
}

TEST_F(ConsoleLayersTest, EnhancedTitleMarginsTakeTheGameAreaEdgeColour) {
  render::Framebuffer wide(320, 224, 1);
  TaviPpuState ppu = layer3_state();
  ConsoleLayerFrame f = frame(ppu, 0, 1);
  f.game_left = 32;
  f.ov_title_background = true;
  layers_.draw(f, wide);
  ASSERT_EQ(wide.pixels[32], 1);  // the tile sits at the game area's first column
  EXPECT_EQ(wide.pixels[0], 1);
  EXPECT_EQ(wide.pixels[31], 1);
  EXPECT_EQ(wide.pixels[100 * 320 + 300], 1);
  EXPECT_EQ(wide.pixels[100 * 320 + 100], 0);  // inside the game area nothing changes
}

TEST_F(ConsoleLayersTest, GameScreensTagTheWholeConsolePictureBackground) {
  const TaviPpuState ppu = layer3_state();
  canvas_.enable_layer_tags(true);
  ConsoleLayerFrame f = frame(ppu, 0, 1);
  f.flow = GameFlowState::kLevel;
  f.in_level = true;
  draw(f);
  EXPECT_TRUE(std::all_of(canvas_.layer_tags.begin(), canvas_.layer_tags.end(),
                          [](uint8_t t) { return t == 2; }));
}

}  // namespace
}  // namespace zorvane::app
