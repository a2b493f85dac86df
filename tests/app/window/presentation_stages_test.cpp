/*
 * Checks the separate steps of a presentation, each called on its own with small frames whose
 * results can be worked out by hand. Two steps only decide: whether the environment pass runs
 * before the colour effects, and which trails to use at what strength. The others build a mask or
 * planes from the frame, or write into its RGBA plane in place. Frames are indexed by logical
 * pixels times a scale, while the RGBA planes and masks hold physical pixels.
 */
#include "app/window/presentation_stages.h"

#include <gtest/gtest.h>

#include <vector>

#include "catalogue/effect_catalogue.h"
#include "presentation_frames.h"
#include "solid_rgba.h"

namespace zorvane::app {
namespace {

using render::Effect;
using render::effect_id;
using render::PersistenceMode;
using render::PixelLayer;

TEST(PresentationStages, EnvironmentRunsEarlyUnderColourEffectsWaterAndShadows) {
  // The contents are all zero: that a mask is given at all is what makes the pass early, not what
  // it holds.
  const std::vector<uint8_t> mask(4);
  // The circle counts as drawn when its mask names a layer it can affect. Bit 0 does, while the
  // 0x40 of a later case does not.
  const simulation::CircleEffectState drawn{.active = true, .radius = 3, .affect_mask = 1};
  struct Case {
    const char* name;
    simulation::CircleEffectState circle{};
    PresentationEffects effects{};
    bool early;
  };
  Case cases[] = {
      {.name = "nothing", .early = false},
      {.name = "circle drawn", .circle = drawn, .early = true},
      {.name = "circle without layers",
       .circle = {.active = true, .radius = 3, .affect_mask = 0x40},
       .early = false},
      {.name = "fixed colour", .early = true},
      {.name = "dim", .early = true},
      {.name = "water", .early = true},
      {.name = "CPU shadow mask", .early = true},
      {.name = "GPU shadow owner", .early = true},
  };
  // Cases 3 to 7 are completed by position, so a row added above them must shift these numbers
  // too. The scene and the mask are locals that the cases point to, so they have to live until the
  // loop ends.
  cases[3].effects.fixed_colour.active = true;
  cases[4].effects.dim.level = 4;
  const render::shadows::Scene water_scene;
  cases[5].effects.environment.scene = &water_scene;
  cases[6].effects.shadow_mask = &mask;
  cases[7].effects.shadow_owner = 12;
  for (const Case& c : cases) {
    EXPECT_EQ(environment_runs_early(circle_drawn(c.circle), c.effects), c.early) << c.name;
  }
}

// The distortion slot is asked first, and the style slot counts only while distortion is 0. Neon
// in the distortion slot therefore gives no trails although the style asks for them. The strength
// comes from the same slot as the mode, and is 100 when the mode is off.
TEST(PresentationStages, TrailsComeFromTheDistortionElseTheStyleEffect) {
  const uint32_t trails = effect_id(Effect::kTrails);
  const uint32_t long_exposure = effect_id(Effect::kLongExposure);
  const uint32_t neon = effect_id(Effect::kNeon);
  struct Case {
    const char* name;
    uint32_t style = 0;
    uint32_t style_intensity = 100;
    uint32_t distortion = 0;
    uint32_t distortion_intensity = 100;
    PersistenceMode mode;
    uint32_t strength;
  };
  const Case cases[] = {
      {.name = "none", .mode = PersistenceMode::kOff, .strength = 100},
      {.name = "distortion trails",
       .distortion = trails,
       .distortion_intensity = 40,
       .mode = PersistenceMode::kTrails,
       .strength = 40},
      {.name = "style long exposure while distortion is off",
       .style = long_exposure,
       .style_intensity = 70,
       .mode = PersistenceMode::kLongExposure,
       .strength = 70},
      {.name = "another distortion hides the style's trails",
       .style = trails,
       .distortion = neon,
       .mode = PersistenceMode::kOff,
       .strength = 100},
  };
  for (const Case& c : cases) {
    PresentationSettings settings;
    settings.style_effect = c.style;
    settings.style_intensity = c.style_intensity;
    settings.distortion_effect = c.distortion;
    settings.distortion_intensity = c.distortion_intensity;
    const TrailsRequest request = trails_request(settings);
    EXPECT_EQ(request.mode, c.mode) << c.name;
    EXPECT_EQ(request.strength, c.strength) << c.name;
  }
}

TEST(PresentationStages, HudMaskCoversTheHudLayerAndTheDigitsWithTheirShadow) {
  // 8 x 8 logical pixels at scale 2 are 16 x 16 physical ones, hence the 256 mask entries and the
  // row stride of 16 below.
  render::Framebuffer frame = solid_indexed(8, 8, 2, 3, PixelLayer::Model);
  // Tags are kept per physical pixel, so this marks (0, 0) but not (1, 0), although both belong to
  // one logical pixel.
  frame.layer_tags[0] = static_cast<uint8_t>(PixelLayer::Overlay);
  render::Framebuffer digits(1, 1, 1);
  digits.pixels[0] = 1;
  // The digit at logical (6, 6): its shadow at (7, 7), which is the frame's last logical pixel.
  const std::vector<uint8_t> mask = build_hud_mask(frame, {.frame = &digits, .x = 6, .y = 6});
  ASSERT_EQ(mask.size(), 256u);
  const auto at = [&](uint32_t x, uint32_t y) { return mask[y * 16 + x]; };
  EXPECT_EQ(at(0, 0), 1);
  EXPECT_EQ(at(1, 0), 0);
  // The digit's logical (6, 6) covers physical 12 to 13 on both axes, and its shadow at (7, 7)
  // covers 14 to 15. The point (14, 12) is right of the digit and above the shadow, so it stays
  // clear.
  EXPECT_EQ(at(12, 12), 1);
  EXPECT_EQ(at(13, 13), 1);
  EXPECT_EQ(at(14, 14), 1);
  EXPECT_EQ(at(15, 15), 1);
  EXPECT_EQ(at(14, 12), 0);
  // Digits placed so that their shadow falls outside: nothing past the frame is marked.
  EXPECT_EQ(build_hud_mask(frame, {.frame = &digits, .x = 7, .y = 7}).size(), 256u);
  frame.enable_layer_tags(false);
  // Without tags the HUD cannot be told from the world; the answer is an empty mask, not 256
  // zeros.
  EXPECT_TRUE(build_hud_mask(frame, {}).empty());
}

TEST(PresentationStages, ModelLayerSplitsModelPixelsAndFillsTheirEdgesInTheBase) {
  // A 4 x 1 frame: pixels 1 and 2 are a model (index 9), 0 and 3 world (indices 1 and 2).
  render::Framebuffer frame(4, 1, 1);
  // Pixel 2 has a model pixel on its left, so only its right neighbour can supply a world colour.
  frame.pixels = {1, 9, 9, 2};
  std::vector<uint8_t> rgba = {10, 10, 10, 255, 90, 90, 90, 255, 91, 91, 91, 255, 20, 20, 20, 255};
  render::SurfaceBuffer surfaces;
  surfaces.resize(4, 1);
  // The last argument is the index the sample was drawn with. It has to equal the frame's pixel at
  // that place, 9 here, for the pixel to count as a model.
  surfaces.write(1, 0, {0, 0, -1, 50}, 9);
  surfaces.write(2, 0, {0, 0, -1, 50}, 9);
  // A sample that no longer matches the frame's index is not a model pixel.
  surfaces.write(3, 0, {0, 0, -1, 50}, 8);
  ModelLayerPlanes planes;
  ASSERT_TRUE(build_model_layer(frame, rgba, {.buffer = &surfaces}, planes));
  EXPECT_EQ(planes.mask, (std::vector<uint8_t>{0, 1, 1, 0}));
  EXPECT_EQ(planes.models,
            (std::vector<uint8_t>{0, 0, 0, 0, 90, 90, 90, 255, 91, 91, 91, 255, 0, 0, 0, 0}));
  // Each model pixel takes its first world neighbour: left for pixel 1, right for pixel 2.
  EXPECT_EQ(planes.base, (std::vector<uint8_t>{10, 10, 10, 255, 10, 10, 10, 255, 20, 20, 20, 255,
                                               20, 20, 20, 255}));

  // A buffer of the right size without samples and a missing buffer both give false, and the
  // planes are not even resized.
  render::SurfaceBuffer empty;
  empty.resize(4, 1);
  ModelLayerPlanes untouched;
  EXPECT_FALSE(build_model_layer(frame, rgba, {.buffer = &empty}, untouched));
  EXPECT_FALSE(build_model_layer(frame, rgba, {}, untouched));
  EXPECT_TRUE(untouched.base.empty());
}

TEST(PresentationStages, OverlayLayerWithoutFilterIsComposedDarkened) {
  // 4 x 4 at scale 2 gives 8 x 8 physical pixels, so the plane below needs 64 entries and rows of
  // 8.
  render::Framebuffer frame = solid_indexed(4, 4, 2, 1, PixelLayer::Model);
  std::vector<uint8_t> rgba = solid_rgba(64, {0, 0, 0});
  render::Framebuffer layer(4, 4, 1);
  layer.pixels[5] = 31;  // logical (1, 1)
  const auto palette = ramp_palette();
  std::vector<uint32_t> words;
  render::PixelFilterScratch scratch;
  render::RowWorkers workers;
  // The layer has scale 1 and the frame scale 2, so one layer pixel grows into a 2 x 2 block. At
  // brightness 30 the palette colour arrives unchanged.
  compose_overlay_stage(frame, rgba, {.frame = &layer, .brightness = 30}, palette, 0, words,
                        scratch, workers);
  // (31, 62, 93) fills the 2 x 2 block of logical (1, 1).
  EXPECT_EQ(rgba_at(rgba, 8, 2, 2), (std::array<uint8_t, 4>{31, 62, 93, 255}));
  EXPECT_EQ(rgba_at(rgba, 8, 3, 3), (std::array<uint8_t, 4>{31, 62, 93, 255}));
  EXPECT_EQ(rgba_at(rgba, 8, 4, 2), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  // No layer: nothing happens.
  compose_overlay_stage(frame, rgba, {}, palette, 0, words, scratch, workers);
  EXPECT_EQ(rgba_at(rgba, 8, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST(PresentationStages, ConsoleColourStagesRunDimBeforeGlobalDimAndTheWipeLast) {
  render::Framebuffer frame = solid_indexed(256, 224, 1, 1, PixelLayer::Model);
  std::vector<uint8_t> rgba = solid_rgba(256 * 224, {255, 255, 255});
  PresentationEffects effects;
  effects.dim.level = 4;
  effects.global_dim = {.active = true, .level = 4};
  effects.window_wipe.state.active = true;
  effects.window_wipe.horizontal = true;
  // Band rows count from the top of the picture, which lies below row 2 of this plane, so a top of
  // 0 does not reach that row.
  effects.window_wipe.band_top = 0;
  effects.window_wipe.band_bottom = 192;
  apply_console_colour_stages(frame, rgba, {}, effects);
  // 31 - 4 - 4 = 23 in 5 bits: (23 << 3) | (23 >> 2) = 189.
  EXPECT_EQ(rgba_at(rgba, 256, 100, 100), (std::array<uint8_t, 4>{189, 189, 189, 255}));
  // The band's left border is blackened; rows above the picture are left alone.
  EXPECT_EQ(rgba_at(rgba, 256, 5, 100), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(rgba_at(rgba, 256, 5, 2), (std::array<uint8_t, 4>{189, 189, 189, 255}));
}

}  // namespace
}  // namespace zorvane::app
