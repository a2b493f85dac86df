/*
 * Checks the sub-pixel offsets used for temporal anti-aliasing and how they are rescaled. The
 * frame number picks one of 32 Halton points, which is centred by subtracting one half and rounded
 * to 1/256 of a pixel. Two further functions multiply an offset by size ratios, for the rendered
 * scene and for the physical frame.
 */
#include "app/window/render_jitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

namespace zorvane::app {
namespace {

using Jitter = std::array<float, 2>;

TEST(RenderJitter, HaltonPointsRepeatEvery32Frames) {
  struct Case {
    uint64_t frame;
    Jitter jitter;
  };
  // For n = 3 the second value is 1/9 - 1/2 = -99.56/256, which rounds to -100/256. The huge frame
  // number ends in the bits 00001, so it gives the point of frame 1.
  const Case cases[] = {
      {0, {0.0F, -43.0F / 256}},                             // n = 1: (1/2, 1/3)
      {32, {0.0F, -43.0F / 256}},                            // n = 1 again
      {1, {-64.0F / 256, 43.0F / 256}},                      // n = 2: (1/4, 2/3); 42.67 goes to 43
      {2, {64.0F / 256, -100.0F / 256}},                     // n = 3: (3/4, 1/9)
      {31, {-124.0F / 256, 74.0F / 256}},                    // n = 32: (1/64, 64/81)
      {0xFFFF'FFFF'FFFF'FFE1, {-64.0F / 256, 43.0F / 256}},  // only the low five bits count
  };
  for (const Case& c : cases) EXPECT_EQ(taa_jitter(c.frame), c.jitter) << c.frame;
}

TEST(RenderJitter, EveryPointOfTheCycleIsDistinctInsideHalfAPixel) {
  std::set<std::pair<float, float>> seen;
  for (uint64_t frame = 0; frame < 32; ++frame) {
    const Jitter j = taa_jitter(frame);
    for (const float v : j) {
      EXPECT_GT(v, -0.5F) << frame;
      EXPECT_LT(v, 0.5F) << frame;
      // Multiplying a float by a power of two loses nothing, so the exact comparison holds.
      EXPECT_EQ(v * 256, std::round(v * 256)) << frame;  // a multiple of 1/256
    }
    seen.insert({j[0], j[1]});
  }
  EXPECT_EQ(seen.size(), 32U);
}

TEST(RenderJitter, RenderJitterScalesTheCanvasJitterIntoTheScene) {
  struct Case {
    const char* name;
    RenderJitterSizes sizes;
    Jitter expected;
  };
  const Jitter j{0.25F, -0.125F};
  // In the first case the sizes cancel out and the scales 4 / 1 turn 0.25 into 1. A size of 0
  // under a division clears its own axis and leaves the other alone.
  const Case cases[] = {
      {"TAA at layer scale 4 on a scale-1 canvas",
       {1024, 896, 1024, 896, 256, 224, 256, 224, 4, 1},
       {1.0F, -0.5F}},
      {"TAA at the canvas scale",
       {1024, 896, 1024, 896, 1024, 896, 1024, 896, 4, 4},
       {0.25F, -0.125F}},
      {"canvas scale 0 counts as 1",
       {256, 224, 256, 224, 256, 224, 256, 224, 2, 0},
       {0.5F, -0.25F}},
      {"a reduced render", {683, 598, 1024, 896, 1024, 896, 683, 598, 1, 1}, {0.25F, -0.125F}},
      {"no temporal width", {256, 224, 256, 224, 256, 224, 0, 224, 1, 1}, {0.0F, -0.125F}},
      {"no layer height", {256, 224, 256, 0, 256, 224, 256, 224, 1, 1}, {0.25F, 0.0F}},
  };
  for (const Case& c : cases) EXPECT_EQ(render_jitter(j, c.sizes), c.expected) << c.name;
}

TEST(RenderJitter, PhysicalJitterScalesByFrameOverTemporalSize) {
  const Jitter j{0.25F, -0.5F};
  EXPECT_EQ(physical_jitter(j, 1024, 896, 256, 224), (Jitter{1.0F, -2.0F}));
  // About 0.375 and -0.749, worked out in double and narrowed once. The comparison is exact, so
  // the rounding matters.
  EXPECT_EQ(physical_jitter(j, 1024, 896, 683, 598),
            (Jitter{static_cast<float>(1024 * 0.25 / 683), static_cast<float>(896 * -0.5 / 598)}));
  EXPECT_EQ(physical_jitter(j, 1024, 896, 0, 224), (Jitter{0.0F, -2.0F}));
  EXPECT_EQ(physical_jitter(j, 1024, 896, 256, 0), (Jitter{1.0F, 0.0F}));
}

}  // namespace
}  // namespace zorvane::app
