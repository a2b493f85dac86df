#include "render/environment/environment_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zorvane::render {
namespace {

void expect_colour(const Rgb& actual, const Rgb& expected, const char* what) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-3) << what << " ch " << i;
}

TEST(EnvironmentColour, UnstyledSkyAndNoSurfaceKeepTheColour) {
  const Rgb colour{12.25F, 99, 240};
  EnvironmentEffects e;
  EXPECT_EQ(environment_colour(colour, 6, 3, 40, e), colour);
  for (int32_t cls = 0; cls <= 5; ++cls)
    EXPECT_EQ(environment_colour(colour, cls, 3, 40, e), colour);
  e.kind = 3;
  EXPECT_EQ(environment_colour(colour, 7, 3, 40, e), colour);
  EXPECT_EQ(environment_colour(colour, -1, 3, 40, e), colour);
}

TEST(EnvironmentColour, ForcedMaterialsTint) {
  EnvironmentEffects e;
  e.horizon_offset = 10;
  const Rgb grey{100, 100, 100};
  // Kind 6 forces water (code 5); kind 1 lets class 1 be grass, untinted.
  e.kind = 2;  // grass
  expect_colour(environment_colour(grey, 0, 0, 50, e), {70, 120, 56}, "grass");
  e.kind = 1;
  expect_colour(environment_colour(grey, 1, 0, 50, e), grey, "auto grass keeps its colour");
  e.kind = 8;  // gold metal: code 7
  expect_colour(environment_colour(grey, 0, 0, 50, e), {155, 115, 45}, "gold");
  e.kind = 3;  // dirt: tinted, then mixed with its luminance
  const float m = 0.3F * 125 + 0.59F * 95 + 0.11F * 67;
  expect_colour(environment_colour(grey, 0, 0, 50, e),
                {0.2F * 125 + 0.864F * m, 0.2F * 95 + 0.768F * m, 0.2F * 67 + 0.64F * m}, "dirt");
}

TEST(EnvironmentColour, SkyStylesScaleTheChannels) {
  EnvironmentEffects e;
  e.style = 4;
  const Rgb out = environment_colour({100, 100, 100}, 6, 0, 0, e);
  // Sunset: red gains 1.23 plus a small highlight, green 0.92, blue 0.85, each plus h.
  const float h = out[1] / 100 - 0.92F;
  EXPECT_GE(h, 0);
  EXPECT_LE(h, 0.035F);
  EXPECT_NEAR(out[0], 100 * (1.23F + h), 1e-3);
  EXPECT_NEAR(out[2], 100 * (0.85F + h), 1e-3);
  e.style = 1;
  const Rgb bright = environment_colour({250, 250, 250}, 6, 7, 3, e);
  for (float c : bright) EXPECT_LE(c, 255);
}

TEST(EnvironmentColour, LavaMeetsTheIncomingColourAtTheHorizon) {
  EnvironmentEffects e;
  e.kind = 10;  // bubbling lava everywhere
  e.horizon_offset = 20;
  e.horizon_slope = 0.25F;
  e.phase = 3;
  const Rgb incoming{10, 200, 30};
  // x = 8: the line is at 22.
  EXPECT_EQ(environment_colour(incoming, 2, 8, 22, e), incoming);
  // Eight rows below the line the lava colour no longer depends on the incoming colour.
  const Rgb deep = environment_colour(incoming, 2, 8, 30, e);
  EXPECT_EQ(environment_colour({250, 0, 0}, 2, 8, 30, e), deep);
  EXPECT_GT(deep[0], deep[2]);  // glowing red over blue
  // Four rows below, it still shows through.
  EXPECT_NE(environment_colour({250, 0, 0}, 2, 8, 26, e),
            environment_colour(incoming, 2, 8, 26, e));
}

// The fast form takes the waves' powers (sky 6, water 16, lava 4, 6 and 32) by squaring: on a
// table of the sky styles under every motion, every surface kind and class with each ground
// motion, a level and a sloped horizon, phases 0 to far on and black, white and a mid colour,
// across the picture and from the horizon line down, each channel rounds to within 1 of the
// library form.
TEST(EnvironmentColour, FastFormWithinOneOfTheLibraryForm) {
  struct Setting {
    uint32_t kind;
    int32_t cls;
    uint32_t style = 0;
  };
  std::vector<Setting> settings;
  for (uint32_t style = 1; style <= 4; ++style)
    settings.push_back({.kind = 1, .cls = 6, .style = style});
  for (int32_t cls = 0; cls <= 5; ++cls) settings.push_back({.kind = 1, .cls = cls});
  for (uint32_t kind = 2; kind <= 10; ++kind) settings.push_back({.kind = kind, .cls = 0});
  const Rgb colours[] = {{0, 0, 0}, {255, 255, 255}, {90, 140, 200}};
  int largest = 0;
  int differing = 0;
  for (const Setting& s : settings) {
    for (uint32_t motion = 0; motion <= 3; ++motion) {
      for (const float slope : {0.0F, 0.25F}) {
        for (const float phase : {0.0F, 2.5F, 1e3F}) {
          EnvironmentEffects e;
          e.kind = s.kind;
          e.style = s.style;
          e.motion = std::min(motion, 2U);
          e.variant = motion;
          e.phase = phase;
          e.horizon_offset = 40;
          e.horizon_slope = slope;
          e.ground_scroll = {37, -12};
          for (const Rgb& colour : colours) {
            for (float x = -128; x <= 128; x += 11.5F) {
              for (float y = 0; y <= 224; y += 6.25F) {
                const Rgb fast = environment_colour(colour, s.cls, x, y, e);
                const Rgb library = environment_colour_reference(colour, s.cls, x, y, e);
                for (size_t i = 0; i < 3; ++i) {
                  const int d = std::abs(static_cast<int>(fast[i] + 0.5F) -
                                         static_cast<int>(library[i] + 0.5F));
                  largest = std::max(largest, d);
                  differing += d != 0;
                  ASSERT_NEAR(fast[i], library[i], 1e-2)
                      << "kind " << s.kind << " class " << s.cls << " at " << x << "," << y;
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_LE(largest, 1);
  RecordProperty("largest_difference", largest);
  RecordProperty("differing_channels", differing);
  std::printf("environment colour: largest difference %d, %d channels differ\n", largest,
              differing);
}

}  // namespace
}  // namespace zorvane::render
