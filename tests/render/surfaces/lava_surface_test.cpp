/*
 * Checks lava_surface, which turns a position, a time and a footprint into height, slopes, heat,
 * crust and bubble, together with the cell hash that decides where bubbles may appear. The
 * footprint drives the fading: small ones keep every detail, large ones lose bubbles first and
 * finally waves and fine noise.
 */
#include "render/surfaces/lava_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvane::render::lava_detail {
namespace {

TEST(LavaSurface, CellHashValues) {
  struct Case {
    int32_t i, j;
    uint32_t sixteen_bits;  // the hash x 65535
  };
  // The pairs (1, 0) and (0, 1) differ, so swapping the indices would be caught, and (-1, -1)
  // covers negative cells.
  const Case cases[] = {
      {0, 0, 0}, {1, 0, 567}, {0, 1, 55699}, {-1, -1, 63245}, {7, 3, 7308},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lava_hash(c.i, c.j), static_cast<float>(c.sixteen_bits) / 65535.0F)
        << c.i << "," << c.j;
  }
}

TEST(LavaSurface, NoBubblesAtTheLargeFootprint) {
  // Without this flag the zero checks would also pass if bubbles never appeared anywhere.
  bool any_at_small = false;
  for (float t = 0; t < 20; t += 1.7F) {
    for (float y = -1024; y < 1024; y += 13) {
      for (float x = -1024; x < 1024; x += 11) {
        EXPECT_EQ(lava_surface(x, y, t, 24).bubble, 0) << x << "," << y << "," << t;
        EXPECT_EQ(lava_surface(x, y, t, 300).bubble, 0);
        any_at_small = any_at_small || lava_surface(x, y, t, 0).bubble > 0;
      }
    }
  }
  EXPECT_TRUE(any_at_small);  // the same places do bubble at a small footprint
}

TEST(LavaSurface, CellsWithALowHashNeverBubble) {
  for (int32_t cj = -6; cj < 6; ++cj) {
    for (int32_t ci = -6; ci < 6; ++ci) {
      // A cell is 128 units square. Cells above the 0.64 threshold may bubble and are skipped; one
      // exactly at it must not.
      if (lava_hash(ci, cj) > 0.64F) continue;
      for (float t = 0; t < 10; t += 0.9F) {
        for (float v = 0; v < 128; v += 8) {
          for (float u = 0; u < 128; u += 8) {
            EXPECT_EQ(lava_surface(ci * 128.0F + u, cj * 128.0F + v, t, 0).bubble, 0);
          }
        }
      }
    }
  }
}

TEST(LavaSurface, AVeryLargeFootprintFadesWavesWarpAndFineNoise) {
  // (k x footprint)^4 overflows to infinity, so every faded term is exactly 0.
  const float crust = 0.97F * [] {
    const float s = (0.5F - 0.36F) / (0.58F - 0.36F);
    return (3.0F - 2.0F * s) * s * s;
  }();
  for (float x = -300; x < 300; x += 37) {
    const LavaSample s = lava_surface(x, 0.5F * x + 11, 4.5F, 1e12F);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.slope_x, 0);
    EXPECT_EQ(s.slope_y, 0);
    EXPECT_EQ(s.bubble, 0);
    EXPECT_EQ(s.crust, crust);
    // Only the coarse noise g1 (within [-0.5, 0.5]) is left in the glow.
    EXPECT_GE(s.heat, 0.425F);
    // The bounds are 0.5 plus or minus 0.3 x 0.5, the most that g1 can add or take away.
    EXPECT_LE(s.heat, 0.575F);
  }
}

TEST(LavaSurface, RangesHoldAndEqualInputsRepeat) {
  for (float x = -2000; x < 2000; x += 7.3F) {
    const LavaSample a = lava_surface(x, -0.7F * x, 12.25F, 1.5F);
    const LavaSample b = lava_surface(x, -0.7F * x, 12.25F, 1.5F);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.heat, b.heat);
    EXPECT_EQ(a.crust, b.crust);
    EXPECT_GE(a.heat, 0);
    EXPECT_LE(a.heat, 1);
    EXPECT_GE(a.crust, 0);
    EXPECT_LE(a.crust, 0.97F);
    EXPECT_GE(a.bubble, 0);
    EXPECT_LE(a.bubble, 1);
  }
}

TEST(LavaSurface, PositionsFarOutsideTheCellRangeStillEvaluate) {
  // Cell indices saturate instead of converting out of range; NaN stays NaN.
  const LavaSample far = lava_surface(3e10F, -3e10F, 1, 0);
  EXPECT_TRUE(std::isfinite(far.crust));
  const LavaSample nan = lava_surface(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
  EXPECT_TRUE(std::isnan(nan.height));
}

}  // namespace
}  // namespace zorvane::render::lava_detail
