// The frame style stage of the effects kernel against the CPU frame styles (`apply_effect`), on
// 16x16 frames mixing every tag: every look for model and world pixels through the base pair,
// the special effects with a time through the extra pair, and the material, distortion and
// extra passes in the chain's order. The integer looks must be equal; the special effects (84
// to 91) evaluate sines and the like in single precision on either side and may differ by 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/effect_catalogue.h"
#include "render/styles/frame_styles.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

constexpr float kStyleTime = 2.25F;

// One call of the CPU pass: a style per side with its strength.
struct CpuStylePass {
  uint8_t model = 0;
  uint8_t model_strength = 100;
  uint8_t world = 0;
  uint8_t world_strength = 100;
  float time = 0.0F;
};

struct StyleStageCase {
  std::string name;
  uint32_t scale = 2;
  std::function<void(GpuEffectSettings&)> settings;
  std::vector<CpuStylePass> passes;  // the chain's dispatches in order
  uint32_t tolerance = 0;
};

bool special_look(uint8_t id) {
  return id >= 84 && id <= 91;
}

std::vector<StyleStageCase> style_stage_cases() {
  std::vector<StyleStageCase> cases;
  // Every value through the base pair (no time: the base pair carries none), the world side
  // with another look at a partial intensity.
  for (uint8_t id = 1; id < kEffectCount; ++id) {
    const uint8_t world = static_cast<uint8_t>((id * 37) % kEffectCount);
    cases.push_back({.name = "look " + std::to_string(id) + " on models, " + std::to_string(world) +
                             " on the world",
                     .scale = id % 3 == 0 ? 1u : 2u,
                     .settings =
                         [id, world](GpuEffectSettings& s) {
                           s.model_effect = id;
                           s.world_effect = world;
                           s.model_intensity = 100;
                           s.world_intensity = 55;
                         },
                     .passes = {{.model = id, .world = world, .world_strength = 55}},
                     .tolerance = special_look(id) || special_look(world) ? 2u : 0u});
  }
  // The special effects with a time, through the extra pair (both sides at full intensity).
  for (uint8_t id = 84; id <= 91; ++id) {
    const uint8_t world = static_cast<uint8_t>(175 - id);
    cases.push_back({.name = "special " + std::to_string(id) + " at a time, " +
                             std::to_string(world) + " on the world",
                     .settings =
                         [id, world](GpuEffectSettings& s) {
                           s.extra_model_effect = id;
                           s.extra_world_effect = world;
                           s.time_seconds = kStyleTime;
                         },
                     .passes = {{.model = id, .world = world, .time = kStyleTime}},
                     .tolerance = 2});
  }
  cases.push_back({.name = "an intensity above 100 acts as 100",
                   .settings =
                       [](GpuEffectSettings& s) {
                         s.model_effect = 8;
                         s.world_effect = 42;
                         s.model_intensity = 250;
                         s.world_intensity = 1000;
                       },
                   .passes = {{.model = 8, .model_strength = 250, .world = 42}}});
  cases.push_back(
      {.name = "intensity 0 on models leaves them alone",
       .settings =
           [](GpuEffectSettings& s) {
             s.model_effect = 17;
             s.world_effect = 17;
             s.model_intensity = 0;
             s.world_intensity = 30;
           },
       .passes = {{.model = 17, .model_strength = 0, .world = 17, .world_strength = 30}}});
  cases.push_back(
      {.name = "material, base pair, distortion and extra pair in the chain's order",
       .settings =
           [](GpuEffectSettings& s) {
             s.material_effect = 80;
             s.model_effect = 40;
             s.world_effect = 33;
             s.model_intensity = 65;
             s.world_intensity = 90;
             s.distortion_effect = 45;
             s.distortion_intensity = 70;
             s.distortion_world_effect = 59;
             s.extra_model_effect = 12;
             s.extra_world_effect = 90;
             s.time_seconds = kStyleTime;
           },
       .passes = {{.model = 80},
                  {.model = 40, .model_strength = 65, .world = 33, .world_strength = 90},
                  {.model = 45, .model_strength = 70, .world = 59, .time = kStyleTime},
                  {.model = 12, .world = 90, .time = kStyleTime}},
       .tolerance = 2});
  cases.push_back({.name = "world distortion alone with an off model distortion",
                   .settings =
                       [](GpuEffectSettings& s) {
                         s.distortion_effect = 46;
                         s.distortion_world_effect = 51;
                         s.time_seconds = kStyleTime;
                       },
                   .passes = {{.world = 51, .time = kStyleTime}}});
  return cases;
}

void PrintTo(const StyleStageCase& c, std::ostream* out) {
  *out << c.name;
}

class StyleStageParityTest : public testing::GpuDeviceTest,
                             public ::testing::WithParamInterface<StyleStageCase> {};

TEST_P(StyleStageParityTest, MatchesTheCpuStyles) {
  const StyleStageCase& c = GetParam();
  SCOPED_TRACE(c.name);
  const EffectsTestFrame input = mixed_tag_frame(16, 16, c.scale, 3);
  GpuEffectSettings settings;
  c.settings(settings);
  std::vector<uint8_t> expected = input.rgba;
  std::vector<uint8_t> scratch;
  for (const CpuStylePass& pass : c.passes)
    apply_effect(static_cast<Effect>(pass.model), input.frame, expected, scratch,
                 pass.model_strength, static_cast<Effect>(pass.world), pass.world_strength,
                 pass.time);
  EXPECT_EQ(
      effects_float_difference(expected, apply_effects(device(), input, settings), 16, c.tolerance),
      "");
  EXPECT_EQ(effects_float_difference(expected, apply_effects_resident(device(), input, settings),
                                     16, c.tolerance),
            "");
}

INSTANTIATE_TEST_SUITE_P(Looks, StyleStageParityTest, ::testing::ValuesIn(style_stage_cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// HUD pixels keep their colour and lend none: with white HUD pixels under a distortion that
// reads far away, the HUD stays as it was and no other pixel turns white.
TEST_F(StyleStageParityTest, HudPixelsAreNeverStyledNorRead) {
  EffectsTestFrame input = mixed_tag_frame(16, 16, 2, 5);
  const auto white = [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
  for (size_t i = 0; i < input.frame.layer_tags.size(); ++i) {
    if (input.frame.layer_tags[i] == 1) std::fill_n(&input.rgba[i * 4], 3, uint8_t{255});
  }
  GpuEffectSettings settings;
  settings.model_effect = 43;
  settings.world_effect = 43;
  const std::vector<uint8_t> out = apply_effects(device(), input, settings);
  ASSERT_EQ(out.size(), input.rgba.size());
  for (size_t i = 0; i < input.frame.layer_tags.size(); ++i) {
    if (input.frame.layer_tags[i] == 1) {
      EXPECT_TRUE(std::equal(&out[i * 4], &out[i * 4 + 4], &input.rgba[i * 4])) << "HUD " << i;
    } else if (!white(&input.rgba[i * 4])) {
      EXPECT_FALSE(white(&out[i * 4])) << "pixel " << i << " took a HUD colour";
    }
  }
}

}  // namespace
}  // namespace zorvane::render::test
