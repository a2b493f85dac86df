// The effects chain as a whole: what default settings do through both entry points, the entry
// checks, and the settings it refuses.
#include <gtest/gtest.h>

#include "app/window/console_colour_effects.h"
#include "render/gpu/effects/sdl_gpu_effects.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/render/gpu/effects/chain/screen_stage_reference.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

class EffectsChainTest : public testing::GpuDeviceTest {};

TEST_F(EffectsChainTest, DefaultSettingsReturnTheFrameUnchanged) {
  for (const uint32_t scale : {1u, 2u, 4u}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    const EffectsTestFrame input = mixed_tag_frame(16, 16, scale);
    const GpuEffectSettings defaults;
    EXPECT_EQ(effects_difference(input.rgba, apply_effects(device(), input, defaults), 16, 0), "");
    EXPECT_EQ(
        effects_difference(input.rgba, apply_effects_resident(device(), input, defaults), 16, 0),
        "");
  }
}

// Without motion blur the border rows run before and after the host text: text drawn over the
// border is blackened again by the second run.
TEST_F(EffectsChainTest, BorderRowsRunBeforeAndAfterTheHostText) {
  const EffectsTestFrame input = mixed_tag_frame();
  Framebuffer glyphs(4, 3, 1);
  std::fill(glyphs.pixels.begin(), glyphs.pixels.end(), uint8_t{1});
  const BorderMask border{0, 16, 6, 16, 0, -14, 0};  // rows 0-5 black, columns by the origin
  GpuEffectSettings settings;
  settings.border_mask = border;
  settings.host_overlays[0] = host_overlay_of(glyphs, 1, 1);
  std::vector<uint8_t> expected = input.rgba;
  border_rows_reference(input.frame, expected, border);
  app::draw_fps_counter(input.frame, expected, glyphs, 1, 1);
  border_rows_reference(input.frame, expected, border);
  EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, settings), 16, 0), "");
}

// With motion blur (here a bypassed one, which hands the frame through) the screen stages run
// after it and the border rows once.
TEST_F(EffectsChainTest, ScreenStagesFollowAMotionBlurThatHandsTheFrameThrough) {
  const EffectsTestFrame input = mixed_tag_frame();
  GpuEffectSettings settings;
  settings.motion_blur = MotionBlurRequest{.settings = {.interval = 1.0 / 60,
                                                        .shutter = 0.5 / 60,
                                                        .radius = 8,
                                                        .depth_tolerance = 0.1F,
                                                        .samples = 9,
                                                        .bypass = true}};
  settings.circle = GpuCircle{.centre_x = 9,
                              .centre_y = 4,
                              .radius = 7,
                              .clip_right = 16,
                              .clip_bottom = 16,
                              .green = 12,
                              .all_pixels = true};
  settings.border_mask = BorderMask{0, 3, 0, 0, 0, 0, 0};
  std::vector<uint8_t> expected = input.rgba;
  circle_reference(input.frame, expected, *settings.circle);
  border_rows_reference(input.frame, expected, *settings.border_mask);
  EXPECT_EQ(effects_difference(expected, apply_effects_resident(device(), input, settings), 16, 0),
            "");
}

}  // namespace
}  // namespace zorvane::render::test
