/*
 * Checks the wave slopes against independent arithmetic. Their derivatives are compared with
 * finite differences, and the surface point found by the caustic search is sent back down through
 * the refraction formula to see whether it lands on the receiver it was searched for. Both sides
 * use footprint 0, so they see the same unfaded waves.
 */
#include "render/surfaces/water_waves.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane::render::caustics_detail {
namespace {

// Where light falling straight down through surface point (a, b) lands, `depth` below.
void landing(float a, float b, float time, float depth, double& u, double& v) {
  const WaveSlopes s = wave_slopes(a, b, time, 0);
  const double area = double{s.a} * s.a + double{s.b} * s.b;
  // This is refraction with the ratio 0.75, where 0.4375 = 1 - 0.75 x 0.75. For gentle slopes q is
  // close to -0.25, so light shifts by about a quarter of depth times slope; on level water it
  // does not shift.
  const double root = std::sqrt(1 + 0.4375 * area);
  const double q = (0.75 - root) / (root + 0.75 * area);
  u = a + depth * q * s.a;
  v = b + depth * q * s.b;
}

TEST(WaterWaves, SlopeDerivativesMatchDifferences) {
  for (float a = -400; a < 400; a += 53) {
    const float b = 0.6F * a + 17;
    const WaveSlopes s = wave_slopes(a, b, 1.5F, 0);
    // Central differences span 2h = 1 unit, and their error is what the 2e-5 tolerance has to
    // absorb.
    const float h = 0.5F;
    const WaveSlopes du_plus = wave_slopes(a + h, b, 1.5F, 0),
                     du_minus = wave_slopes(a - h, b, 1.5F, 0);
    const WaveSlopes dv_plus = wave_slopes(a, b + h, 1.5F, 0),
                     dv_minus = wave_slopes(a, b - h, 1.5F, 0);
    EXPECT_NEAR(s.da_du, (du_plus.a - du_minus.a) / (2 * h), 2e-5) << a;
    EXPECT_NEAR(s.db_du, (du_plus.b - du_minus.b) / (2 * h), 2e-5) << a;
    EXPECT_NEAR(s.da_dv, (dv_plus.a - dv_minus.a) / (2 * h), 2e-5) << a;
    EXPECT_NEAR(s.db_dv, (dv_plus.b - dv_minus.b) / (2 * h), 2e-5) << a;
  }
}

TEST(WaterWaves, NewtonFindsTheSurfacePointWhoseLightLandsOnTheReceiver) {
  // At a modest depth the map stays unfocused, so the search converges.
  for (float u = -300; u < 300; u += 41) {
    const float v = -0.4F * u + 9;
    const CausticSample s = water_caustic_sample(u, v, 0.75F, 150, 0);
    double lu = 0, lv = 0;
    landing(s.u, s.v, 0.75F, 150, lu, lv);
    EXPECT_NEAR(lu, u, 1e-3) << u;
    EXPECT_NEAR(lv, v, 1e-3) << u;
    EXPECT_GT(s.intensity, 0);
    // The focusing gain may reach at most 6 before the loss with depth: 6 x 0.911 is about 5.46.
    EXPECT_LE(s.intensity, 6 * std::exp(-150.0F / 1600.0F));
  }
}

}  // namespace
}  // namespace zorvane::render::caustics_detail
