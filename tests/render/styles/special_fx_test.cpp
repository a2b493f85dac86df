#include "render/styles/special_fx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/styles/frame_styles.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

TEST(SpecialFx, NoiseOfSomeCells) {
  const struct {
    float a, b;
    float expected;
  } cases[] = {
      {0.0f, 0.0f, 0.0f},
      {1.5f, 0.2f, 20221.0f / 65535.0f},
      {0.0f, 1.0f, 38408.0f / 65535.0f},
      // floor(-0.5) = -1 wraps to 0xFFFFFFFF before the multiplication.
      {-0.5f, 0.0f, 62123.0f / 65535.0f},
      {2.9f, 5.0f, 27809.0f / 65535.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(fx_noise(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST(SpecialFx, FractIsTheDistanceAboveTheFloor) {
  EXPECT_EQ(fx_fract(2.25f), 0.25f);
  EXPECT_EQ(fx_fract(-0.25f), 0.75f);
}

TEST(SpecialFx, HeatWakeOnlyDisplaces) {
  for (const float t : {0.0f, 0.7f, 3.0f}) {
    const SpecialFxSample f =
        special_fx_sample(effect_id(Effect::kHeatWake), 10.0f, 20.0f, 64.0f, 56.0f, t, 1.0f);
    EXPECT_EQ(f.glow_amount, 0.0f);
    EXPECT_EQ(f.base_gain, 1.0f);
    EXPECT_FLOAT_EQ(f.offset_x, 3.0f * (std::sin(0.16f * 20.0f - 3.0f * t) +
                                        0.5f * std::sin(0.39f * 20.0f + 1.7f * t)));
    EXPECT_FLOAT_EQ(f.offset_y, 1.5f * std::sin(0.12f * 10.0f + 2.0f * t));
  }
}

TEST(SpecialFx, OtherIdsGiveTheDefault) {
  for (const uint32_t id : {0u, 17u, 83u, 92u, 1000u}) {
    const SpecialFxSample f = special_fx_sample(id, 3.0f, 4.0f, 8.0f, 8.0f, 1.0f, 1.0f);
    EXPECT_EQ(f.offset_x, 0.0f);
    EXPECT_EQ(f.offset_y, 0.0f);
    EXPECT_EQ(f.glow_amount, 0.0f);
    EXPECT_EQ(f.base_gain, 1.0f) << id;
  }
}

TEST(SpecialFx, DissolveAtTimeZeroShowsCellsAboveHalfAtFullGain) {
  // At t = 0 the threshold h is 0.5. Cell (0, 1) has noise 0.586 (gain 1), cells (1, 0) and
  // (0, 0) have 0.309 and 0 (gain 0.12); all are far enough from 0.5 to have no glow.
  RgbaFrame f(12, 12, 1, {200, 100, 50, 255});
  std::vector<uint8_t> scratch;
  apply_effect(Effect::kDissolveRebuild, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 0.0f);
  EXPECT_EQ(f.at(1, 4), (Colour{200, 100, 50, 255}));
  EXPECT_EQ(f.at(4, 1), (Colour{24, 12, 6, 255}));
  EXPECT_EQ(f.at(0, 0), (Colour{24, 12, 6, 255}));
}

TEST(SpecialFx, HeatWakeMovesThePictureWithoutGlow) {
  // A frame of one colour stays that colour wherever the samples come from.
  RgbaFrame f(32, 24, 2, {90, 60, 30, 200});
  std::vector<uint8_t> scratch;
  apply_effect(Effect::kHeatWake, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 1.25f);
  for (uint32_t y = 0; y < f.height(); ++y) {
    for (uint32_t x = 0; x < f.width(); ++x) EXPECT_EQ(f.at(x, y), (Colour{90, 60, 30, 200}));
  }
}

TEST(SpecialFx, TimeThatIsNotFiniteDisplacesNothing) {
  // sin of an infinite time is NaN: the sample position must still be a pixel of the frame.
  for (uint32_t id = 84; id <= 91; ++id) {
    for (const float t :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
      RgbaFrame f = test::random_frame(12, 10, 2, id);
      std::vector<uint8_t> scratch;
      apply_effect(static_cast<Effect>(id), f.frame, f.rgba, scratch, 100, static_cast<Effect>(id),
                   100, t);
      EXPECT_EQ(f.rgba.size(), 24u * 20u * 4u) << id;
    }
  }
  // HEAT WAKE only displaces: with no displacement every pixel keeps its colour.
  RgbaFrame f = test::random_frame(12, 10, 2, 3);
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  apply_effect(Effect::kHeatWake, f.frame, f.rgba, scratch, 100, Effect::kHeatWake, 100,
               std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(f.rgba, before);
}

}  // namespace
}  // namespace zorvane::render
