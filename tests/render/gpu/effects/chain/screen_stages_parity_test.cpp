// The screen stages of the effects kernel (masks, colour math, overlays) against their CPU twins
// in the window's colour effects, and against references written from their rules where the CPU
// road has none. Every stage is defined in integers: the results must be equal.
#include <gtest/gtest.h>

#include <functional>

#include "app/window/console_colour_effects.h"
#include "tests/render/gpu/effects/chain/effects_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::test {
namespace {

struct ScreenStageCase {
  const char* name = "";
  uint32_t scale = 2;
  std::function<void(GpuEffectSettings&)> settings;
  // The CPU twin or reference, run on the frame's bytes.
  std::function<void(const Framebuffer&, std::vector<uint8_t>&)> reference;
};

const ScreenStageCase kScreenStageCases[] = {
    {.name = "stage 21 adds a fixed colour to background colours",
     .settings =
         [](GpuEffectSettings& s) {
           s.colour_math = ColourMath{
               .red = app::from_5bit(3), .green = app::from_5bit(17), .blue = app::from_5bit(31)};
         },
     .reference =
         [](const Framebuffer& frame, std::vector<uint8_t>& rgba) {
           app::apply_fixed_colour(
               frame, rgba, {.active = true, .layer_mask = 1, .red = 3, .green = 17, .blue = 31});
         }},
};

class ScreenStageParityTest : public testing::GpuDeviceTest,
                              public ::testing::WithParamInterface<ScreenStageCase> {};

TEST_P(ScreenStageParityTest, MatchesItsReferenceExactly) {
  const ScreenStageCase& c = GetParam();
  const EffectsTestFrame input = mixed_tag_frame(16, 16, c.scale);
  GpuEffectSettings settings;
  c.settings(settings);
  std::vector<uint8_t> expected = input.rgba;
  c.reference(input.frame, expected);
  ASSERT_NE(expected, input.rgba) << "the case changes nothing";
  EXPECT_EQ(effects_difference(expected, apply_effects(device(), input, settings), 16, 0), "");
  EXPECT_EQ(effects_difference(expected, apply_effects_resident(device(), input, settings), 16, 0),
            "");
}

INSTANTIATE_TEST_SUITE_P(Stages, ScreenStageParityTest, ::testing::ValuesIn(kScreenStageCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace zorvane::render::test
